// The item "system" from the inspection and, from API level 34, the monitor switch.
#include <gtest/gtest.h>

#include "device/restore/backup.hpp"
#include "device/setup/system_item.hpp"
#include "device/setup/test_companion.hpp"

namespace device::setup {
namespace {

using namespace device::setup::testing;

// The suffix with_note appends to every switch-decided detail except the two unknown ones.
const std::string note = "。也可在手机开发者选项开启「停用/停止限制子进程」。";

// Derives a plausible inspection for one API level. 31 uses limit, 32 to 36 use monitor, and
// everything else is unsupported. The Android version is sdk minus 20 except at 31, so 34 gives
// "14". framework_limit is set, so the switch branches can run.
Inspection at_level(std::uint32_t sdk, std::string value = "null") {
  Inspection inspection{.serial = serial, .identity = identity, .fingerprint = fingerprint_at(static_cast<int>(sdk))};
  inspection.sdk = sdk;
  inspection.android = sdk == 31 ? "12" : std::to_string(sdk - 20);
  inspection.strategy = sdk == 31 ? "limit" : sdk >= 32 && sdk <= 36 ? "monitor" : "unsupported";
  inspection.target = sdk == 31 ? "2147483647" : inspection.strategy == "monitor" ? "false" : "";
  inspection.value = inspection.strategy == "unsupported" ? "" : std::move(value);
  inspection.capability = inspection.strategy == "unsupported" ? "unsupported" : "framework_detected";
  inspection.backup_status = "none";
  inspection.framework_limit = 32;
  return inspection;
}

TEST(SystemItem, EveryRowOfBothParts) {
  struct Case {
    const char* name;
    Inspection inspection;
    std::optional<std::string> monitor_switch;
    Item want;
  };
  // Clears framework_limit and, unless the level is unsupported, marks the capability unconfirmed.
  auto no_limit = [](Inspection i) {
    i.framework_limit.reset();
    if (i.strategy != "unsupported") i.capability = "unconfirmed";
    return i;
  };
  // Any backup status other than "available" or "none" makes record_fits false.
  auto conflict = [](Inspection i) {
    i.backup_status = "external_change";
    return i;
  };
  // Sets can_restore, which the expectations show surviving the switch decision at 34.
  auto restorable = [](Inspection i) {
    i.backup_status = "available";
    i.can_restore = true;
    return i;
  };
  // Done33WithoutSwitch passes "true" to show that the switch is ignored below 34. SwitchOn37
  // becomes manual, because 37 has the unsupported strategy.
  const Case cases[] = {
      {"Unsupported30", at_level(30), std::nullopt,
       {"system", "unsupported", "Android 10 / API 30 尚无适配的自动方案，请按手机系统提供的设置操作。", false, false}},
      {"Limit31Pending", at_level(31), std::nullopt, {"system", "pending", "放宽子进程数量上限；当前值 null", true, false}},
      {"Limit31Done", restorable(at_level(31, "2147483647")), std::nullopt,
       {"system", "done", "放宽子进程数量上限；当前值 2147483647", false, true}},
      {"Unconfirmed33", no_limit(at_level(33, "true")), std::nullopt,
       {"system", "unknown", "未确认系统能力，停止自动修改。", false, false}},
      {"RecordConflict33", conflict(at_level(33, "true")), std::nullopt,
       {"system", "pending", "恢复记录存在冲突，请先核对并归档旧记录。", false, false}},
      {"Done33WithoutSwitch", at_level(33, "false"), "true", {"system", "done", "关闭幻影进程监控；当前值 false", false, false}},
      {"NoLimit34EvenWhenOff", no_limit(at_level(34, "false")), "false",
       {"system", "unknown",
        "Android 14 / API 34：尚未确认本机子进程管理能力。请打开手机开发者选项，查找「停用/停止限制子进程」并核对；"
        "不要修改「后台进程限制」。",
        false, false}},
      {"SwitchUnread34", at_level(34), std::nullopt,
       {"system", "unknown",
        "Android 14 / API 34：未能确认子进程监控状态。请在手机开发者选项检查「停用/停止限制子进程」，再重新检测。", false,
        false}},
      {"SwitchOff34", restorable(at_level(34, "false")), "false",
       {"system", "done", "Android 14 / API 34：已回读：幻影进程监控已关闭" + note, false, true}},
      {"SwitchOn34", at_level(34), "true",
       {"system", "pending", "Android 14 / API 34：当前仍启用幻影进程监控，可在电脑一键解除；修改前备份原值，完成后回读" + note,
        true, false}},
      {"SwitchOn36Conflict", conflict(at_level(36, "true")), "true",
       {"system", "unknown", "Android 16 / API 36：恢复记录存在冲突，请先核对并归档旧记录，停止自动修改" + note, false, false}},
      {"SwitchOn37", at_level(37), "true",
       {"system", "manual", "Android 17 / API 37：当前版本尚未适配电脑自动写入，请在手机开启后重新检测" + note, false, false}},
      {"SwitchOff37", at_level(37), "false", {"system", "done", "Android 17 / API 37：已回读：幻影进程监控已关闭" + note, false, false}},
      {"NoLimit37", no_limit(at_level(37)), "false",
       {"system", "unknown",
        "Android 17 / API 37：尚未确认本机子进程管理能力。请打开手机开发者选项，查找「停用/停止限制子进程」并核对；"
        "不要修改「后台进程限制」。",
        false, false}},
  };
  // The whole item is compared, can_restore included.
  for (const Case& c : cases) EXPECT_EQ(system_item(c.inspection, c.monitor_switch), c.want) << c.name;
}

TEST(MonitorSwitch, ReadsTheSettingThenTheFeatureFlag) {
  const std::vector<std::string> setting{"settings", "get", "global", "settings_enable_monitor_phantom_procs"};
  const std::vector<std::string> flag{"getprop", "persist.sys.fflag.override.settings_enable_monitor_phantom_procs"};
  struct Case {
    const char* name;
    std::string setting, flag;  // "!" fails the call
    std::optional<std::string> want;
    std::size_t calls;
  };
  const Case cases[] = {
      {"SettingOff", "false", "", "false", 1},  {"SettingOn", "true", "", "true", 1},
      {"UnsetFlagEmpty", "null", "", "true", 2}, {"UnsetFlagOff", "null", "false", "false", 2},
      {"UnsetFlagOdd", "null", "1", std::nullopt, 2}, {"SettingOdd", "0", "", std::nullopt, 1},
      {"SettingFails", "!", "", std::nullopt, 1}, {"FlagFails", "null", "!", std::nullopt, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePhone fake(companion_phone(34));
    const auto answer = [](const std::string& text) {
      // "!" makes the call fail with exit 1. Other text comes back with a newline, which the
      // expectations rely on the shell call stripping.
      return text == "!" ? Json{{"stderr", "error: closed\n"}, {"exit", 1}} : Json{{"stdout", text + "\n"}};
    };
    override_shell(fake, setting, answer(c.setting));
    override_shell(fake, flag, answer(c.flag));
    auto runtime = fake.runtime();
    EXPECT_EQ(read_monitor_switch(*runtime, serial), c.want);
    // One call when the setting decides, two when the unset setting sends the read on to the
    // property.
    EXPECT_EQ(fake.calls().size(), c.calls);
  }
}

TEST(SystemItem, ThroughTheChecklistAtEachLevel) {
  struct Case {
    int sdk;
    std::string value;  // "" unset
    std::string status;
    bool can_apply;
    std::size_t calls;  // the whole report, the companion app installed
  };
  // Levels below 34 read no switch. At 36 the setting holds false and decides after one read,
  // while at 34 and 37 it is unset, so the property is read too.
  const Case cases[] = {
      {30, "", "unsupported", false, 11}, {31, "", "pending", true, 12},  {33, "false", "done", false, 12},
      {34, "", "pending", true, 14},      {36, "false", "done", false, 13}, {37, "", "manual", false, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sdk);
    // On 37 the setting stays unset and the flag empty: the switch is on.
    Json description = companion_phone(c.sdk, "allow", c.value);
    FakePhone fake(description);
    auto runtime = fake.runtime();
    auto setup = inspect_setup(*runtime, serial);
    ASSERT_TRUE(setup) << setup.error().message;
    EXPECT_EQ(setup->items[0].status, c.status) << setup->items[0].detail;
    EXPECT_EQ(setup->items[0].can_apply, c.can_apply);
    EXPECT_EQ(fake.calls().size(), c.calls) << "at most 14 adb calls";
  }
}

TEST(SystemItem, AFailedSwitchReadOrARecordConflictNeverFailsTheReport) {
  FakePhone fake(companion_phone(34));
  override_shell(fake, {"settings", "get", "global", "settings_enable_monitor_phantom_procs"},
                 {{"stderr", "error: closed\n"}, {"exit", 1}, {"skip", 1}, {"times", 1}});  // the inspection's own read passes
  auto runtime = fake.runtime();
  auto setup = inspect_setup(*runtime, serial);
  ASSERT_TRUE(setup) << setup.error().message;
  EXPECT_EQ(setup->items[0].status, "unknown");
  EXPECT_EQ(setup->items[0].detail,
            "Android 14 / API 34：未能确认子进程监控状态。请在手机开发者选项检查「停用/停止限制子进程」，再重新检测。");

  // A record of an earlier build: the inspection reports the conflict, the item refuses to apply.
  put_file(backup_path(*runtime, identity),
           R"({"identity":"SER-0123456789abcdef","fingerprint":"old","sdk":34,"strategy":"monitor",)"
           R"("original":"null","target":"false"})");
  setup = inspect_setup(*runtime, serial);
  ASSERT_TRUE(setup) << setup.error().message;
  EXPECT_EQ(setup->inspection.backup_status, "system_changed");
  // The record does not fit and the strategy is monitor, so the item stops with the conflict note
  // instead of offering an apply.
  EXPECT_EQ(setup->items[0], (Item{"system", "unknown",
                                   "Android 14 / API 34：恢复记录存在冲突，请先核对并归档旧记录，停止自动修改" + note,
                                   false, false}));
}

}  // namespace
}  // namespace device::setup
