/*
 * Checks the strategy helpers and find_framework_limit. The cases cover the level-to-strategy
 * mapping at its edges, the exact argv of the read and write commands, strict decimal parsing,
 * validation for each strategy with its single error value, and the rules the dumpsys parser uses
 * to pick the limit.
 */
#include "device/inspect/strategy.hpp"

#include <gtest/gtest.h>

#include "device/inspect/capability_probe.hpp"

namespace device {
namespace {

TEST(Strategy, FollowsTheApiLevelAlone) {
  struct Case {
    std::uint32_t sdk;
    std::string_view name, target;
  };
  // The cases sit on both sides of each edge: 30 and 31, 31 and 32, and 36 and 37, plus 0.
  for (const Case& c : {Case{30, "unsupported", ""}, Case{31, "limit", "2147483647"}, Case{32, "monitor", "false"},
                        Case{36, "monitor", "false"}, Case{37, "unsupported", ""}, Case{0, "unsupported", ""}}) {
    EXPECT_EQ(strategy_for(c.sdk).name, c.name) << c.sdk;
    EXPECT_EQ(strategy_for(c.sdk).target, c.target) << c.sdk;
  }
}

TEST(Strategy, ReadsAndWritesTheSettingOfItsStrategy) {
  EXPECT_EQ(read_command("limit"), (Args{"device_config", "get", "activity_manager", "max_phantom_processes"}));
  EXPECT_EQ(read_command("monitor"), (Args{"settings", "get", "global", "settings_enable_monitor_phantom_procs"}));
  // Writing "null" becomes a delete command with no value argument.
  EXPECT_EQ(write_command("monitor", "null"),
            (Args{"settings", "delete", "global", "settings_enable_monitor_phantom_procs"}));
  EXPECT_EQ(write_command("monitor", "false"),
            (Args{"settings", "put", "global", "settings_enable_monitor_phantom_procs", "false"}));
  EXPECT_EQ(write_command("limit", "null"),
            (Args{"device_config", "delete", "activity_manager", "max_phantom_processes"}));
  EXPECT_EQ(write_command("limit", "2147483647"),
            (Args{"device_config", "put", "activity_manager", "max_phantom_processes", "2147483647"}));
}

TEST(Strategy, ReadsUnsignedDecimalsStrictly) {
  EXPECT_EQ(read_decimal_u32("+33"), 33u);
  EXPECT_EQ(read_decimal_u32("0"), 0u);
  EXPECT_EQ(read_decimal_u32("4294967295"), 4294967295u);
  // Refused inputs include leading whitespace, a minus sign, hex, a doubled plus and anything
  // above 4294967295. Only one leading plus is stripped.
  for (std::string_view bad : {"", "+", "33a", "-5", " 33", "4294967296", "99999999999999999999", "0x10", "++1"}) {
    EXPECT_FALSE(read_decimal_u32(bad)) << bad;
  }
}

TEST(Strategy, ValidatesValuesPerStrategy) {
  struct Case {
    std::string_view strategy, value;
    bool valid;
  };
  // unsupported accepts only "null". The unset marker is case-sensitive, so "NULL" fails under
  // limit.
  for (const Case& c : {Case{"limit", "null", true}, Case{"monitor", "null", true}, Case{"unsupported", "null", true},
                        Case{"limit", "2147483647", true}, Case{"limit", "+5", true}, Case{"limit", "32", true},
                        Case{"limit", "2147483648", false}, Case{"limit", "-5", false}, Case{"limit", "", false},
                        Case{"monitor", "true", true}, Case{"monitor", "false", true}, Case{"monitor", "TRUE", false},
                        Case{"monitor", "0", false}, Case{"monitor", "", false}, Case{"unsupported", "false", false},
                        Case{"unsupported", "", false}, Case{"limit", "NULL", false}}) {
    const auto result = validate_value(c.strategy, c.value);
    EXPECT_EQ(result.has_value(), c.valid) << c.strategy << " " << c.value;
    if (!result) {
      // Every refusal is the same AppError, whatever the strategy or value.
      EXPECT_EQ(result.error(), diagnostics::AppError("state_conflict", "validation", "系统返回了未知配置，已停止修改",
                                                      false));
    }
  }
}

TEST(CapabilityProbe, TakesTheFirstLimitThatReads) {
  const std::string header = "ACTIVITY MANAGER SETTINGS (dumpsys activity settings) activity_manager_constants:\n";
  // The key must match exactly, so other constants such as max_cached_processes are passed over.
  EXPECT_EQ(find_framework_limit(header + "  max_cached_processes=32\n  max_phantom_processes=32\n"), 32u);
  EXPECT_EQ(find_framework_limit("  max_phantom_processes=2147483647"), 2147483647u);
  // The first line whose value reads wins. "abc" is skipped, and " 64" is trimmed and taken ahead
  // of 5.
  EXPECT_EQ(find_framework_limit("max_phantom_processes=abc\r\nmax_phantom_processes= 64\r\nmax_phantom_processes=5"),
            64u);
  // The non-ASCII padding bytes around the entry are trimmed as well.
  EXPECT_EQ(find_framework_limit("\xe3\x80\x80max_phantom_processes=7\xc2\xa0"), 7u);
  // No limit is found for an empty value, a different letter case, text before the key, a negative
  // number, or spaces around '='. A space after '=' alone is trimmed, as the case above shows.
  for (std::string_view none : {"", "max_phantom_processes=", "MAX_PHANTOM_PROCESSES=5", "x max_phantom_processes=5",
                                "max_phantom_processes=-1", "max_phantom_processes = 5"}) {
    EXPECT_FALSE(find_framework_limit(none)) << none;
  }
}

}  // namespace
}  // namespace device
