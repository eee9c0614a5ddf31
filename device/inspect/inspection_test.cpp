/*
 * Runs inspect() against FakePhone, a scripted device whose shell answers come from a JSON
 * description, and checks the Inspection it builds. The checks cover the strategy and setting
 * value at each API level, the framework limit parsed from dumpsys, the identity and build checks,
 * value validation and the status of the restore record. fake.calls() records every adb command,
 * so these tests also pin how many commands inspect issues and in what order. inspect_device
 * returns the same result as JSON, and the last test reads it back to compare.
 */
#include "device/inspect/inspection.hpp"


#include <gtest/gtest.h>

#include "device/restore/backup.hpp"
#include "device/test_phone.hpp"

namespace device {
namespace {

using namespace device::testing;
namespace fs = std::filesystem;

TEST(Inspect, ReadsEveryLevelWithItsStrategy) {
  struct Case {
    int sdk;
    std::string value, strategy, target, capability;
    std::size_t calls;
  };
  // Levels 30 and 37 fall outside strategy_for's ranges, so no setting is read. That gives seven
  // calls instead of eight and an empty value and target. At 34 an unset monitor key is reported
  // as the string "null".
  for (const Case& c : {Case{30, "", "unsupported", "", "unsupported", 7}, Case{31, "32", "limit", "2147483647",
                                                                                 "framework_detected", 8},
                        Case{33, "true", "monitor", "false", "framework_detected", 8},
                        Case{34, "null", "monitor", "false", "framework_detected", 8},
                        Case{37, "", "unsupported", "", "unsupported", 7}}) {
    SCOPED_TRACE(c.sdk);
    // The fake treats an empty value as an unset key. inspect reports that key as "null", so the
    // case keeps "null" for the comparison and passes "" to the phone.
    FakePhone fake(phone_at(c.sdk, c.value == "null" ? "" : c.value));
    auto runtime = fake.runtime();
    auto inspection = inspect(*runtime, serial);
    ASSERT_TRUE(inspection) << inspection.error().message;
    EXPECT_EQ(inspection->serial, serial);
    EXPECT_EQ(inspection->identity, identity);
    EXPECT_EQ(inspection->sdk, static_cast<std::uint32_t>(c.sdk));
    EXPECT_EQ(inspection->strategy, c.strategy);
    EXPECT_EQ(inspection->target, c.target);
    EXPECT_EQ(inspection->value, c.value);
    EXPECT_EQ(inspection->capability, c.capability);
    EXPECT_EQ(inspection->framework_limit, 32u);  // the probe runs at every level
    // Only the API 31 case is confirmed, because there the configured "32" matches the limit the
    // probe finds.
    EXPECT_EQ(inspection->runtime_status, c.sdk == 31 ? "limit_confirmed" : "configuration_only");
    EXPECT_EQ(inspection->backup_status, "none");
    EXPECT_FALSE(inspection->can_restore);
    EXPECT_FALSE(inspection->capability_error);
    // Seven calls are the six getprop reads plus the dumpsys probe. Eight adds the setting read
    // for a supported strategy.
    EXPECT_EQ(fake.calls().size(), c.calls);
  }
}

TEST(Inspect, RunsItsCommandsInOrder) {
  // Both the configured value and the probed limit are 2147483647. These tests show
  // limit_confirmed only when the limit dumpsys reports equals the value read back from
  // device_config at API 31.
  FakePhone fake(phone_at(31, "2147483647", "2147483647"));
  auto runtime = fake.runtime();
  auto inspection = inspect(*runtime, serial);
  ASSERT_TRUE(inspection);
  // The setting read comes after the six property reads and before the dumpsys probe.
  EXPECT_EQ(fake.call_args(), (std::vector<std::vector<std::string>>{
                                  shell_args({"getprop", "ro.product.model"}),
                                  shell_args({"getprop", "ro.product.brand"}),
                                  shell_args({"getprop", "ro.build.version.release"}),
                                  shell_args({"getprop", "ro.build.version.sdk"}),
                                  shell_args({"getprop", "ro.serialno"}),
                                  shell_args({"getprop", "ro.build.fingerprint"}),
                                  shell_args({"device_config", "get", "activity_manager", "max_phantom_processes"}),
                                  shell_args({"dumpsys", "activity", "settings"}),
                              }));
  EXPECT_EQ(inspection->runtime_status, "limit_confirmed");
  EXPECT_EQ(inspection->framework_limit, 2147483647u);
}

TEST(Inspect, UnsetLimitIsOnlyAConfiguration) {
  // The limit key is unset, so value is "null". The probe still finds 32, which makes capability
  // framework_detected, but with no configured value to match, runtime_status stays
  // configuration_only.
  FakePhone fake(phone_at(31, "", "32"));
  auto runtime = fake.runtime();
  auto inspection = inspect(*runtime, serial);
  ASSERT_TRUE(inspection);
  EXPECT_EQ(inspection->value, "null");
  EXPECT_EQ(inspection->capability, "framework_detected");
  EXPECT_EQ(inspection->runtime_status, "configuration_only");
}

TEST(Inspect, ProbeLinesAreTrimmedAndTheFirstNumberWins) {
  FakePhone fake(phone_at(31, "2147483647"));
  // The dump uses CRLF endings and starts with a line that does not parse. The text after '=' is
  // trimmed, so " 64" reads as 64, and that first readable line wins over the later 2147483647.
  // Because 64 differs from the configured value, nothing is confirmed.
  override_shell(fake, {"dumpsys", "activity", "settings"},
                {{"stdout", "ACTIVITY MANAGER SETTINGS (dumpsys activity settings) activity_manager_constants:\r\n"
                            "  max_phantom_processes=abc\r\n  max_phantom_processes= 64\r\n"
                            "  max_phantom_processes=2147483647\r\n"}});
  auto runtime = fake.runtime();
  auto inspection = inspect(*runtime, serial);
  ASSERT_TRUE(inspection);
  EXPECT_EQ(inspection->framework_limit, 64u);
  EXPECT_EQ(inspection->runtime_status, "configuration_only");
}

TEST(Inspect, NoLimitInTheDumpLeavesTheCapabilityUnconfirmed) {
  // An empty third argument leaves max_phantom_processes out of the dump. There is then no limit
  // and the capability is unconfirmed, yet no error is stored because the probe command itself
  // succeeded.
  FakePhone fake(phone_at(33, "true", ""));
  auto runtime = fake.runtime();
  auto inspection = inspect(*runtime, serial);
  ASSERT_TRUE(inspection);
  EXPECT_FALSE(inspection->framework_limit);
  EXPECT_EQ(inspection->capability, "unconfirmed");
  EXPECT_FALSE(inspection->capability_error);
}

TEST(Inspect, FailedProbeIsRecordedOnceAndTheInspectionGoesOn) {
  // A failed probe does not fail the inspection. At 31 capability drops to unconfirmed, and at 30
  // it stays unsupported.
  for (int sdk : {31, 30}) {
    FakePhone fake(phone_at(sdk, sdk == 31 ? "32" : ""));
    override_shell(fake, {"dumpsys", "activity", "settings"}, {{"stderr", "Error: service not found"}, {"exit", 1}});
    auto runtime = fake.runtime();
    auto inspection = inspect(*runtime, serial);
    ASSERT_TRUE(inspection);
    ASSERT_TRUE(inspection->capability_error);
    EXPECT_EQ(inspection->capability_error->code, "adb_failed");
    EXPECT_EQ(inspection->capability_error->stage, "runtime_probe");
    EXPECT_EQ(inspection->capability, sdk == 31 ? "unconfirmed" : "unsupported");
    EXPECT_EQ(inspection->runtime_status, "configuration_only");
    // Exactly one diagnostics entry records the failed probe. The fake runtime reports a duration
    // of 0.
    const auto entries = runtime->diagnostics.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].operation, "capability_probe");
    EXPECT_EQ(entries[0].result, "error");
    EXPECT_EQ(entries[0].code, "adb_failed");
    EXPECT_EQ(entries[0].stage, "runtime_probe");
    EXPECT_EQ(entries[0].duration_ms, 0u);
  }
}

// The identity is the ro.serialno text. It is refused when empty, when it is the literal "unknown"
// (the check is case-sensitive, so "UNKNOWN" passes), or when it is longer than 64 characters. An
// empty fingerprint and a non-decimal sdk are refused, while "+33" passes because read_decimal_u32
// accepts one leading plus.
TEST(Inspect, RefusesPhonesItCannotTellApart) {
  struct Case {
    const char* property;
    std::string text;
    std::string message;  // empty: accepted
  };
  const std::string long_serial(64, 'a');
  for (const Case& c : {
           Case{"ro.serialno", "unknown", "无法取得可靠的设备标识，不能建立恢复记录"},
           Case{"ro.serialno", "", "无法取得可靠的设备标识，不能建立恢复记录"},
           Case{"ro.serialno", long_serial + "b", "无法取得可靠的设备标识，不能建立恢复记录"},
           Case{"ro.serialno", "UNKNOWN", ""},
           Case{"ro.serialno", long_serial, ""},
           Case{"ro.build.fingerprint", "", "无法读取系统构建信息"},
           Case{"ro.build.version.sdk", "+33", ""},
           Case{"ro.build.version.sdk", "33a", "无法识别 Android 版本"},
           Case{"ro.build.version.sdk", "", "无法识别 Android 版本"},
       }) {
    SCOPED_TRACE(std::string(c.property) + "=" + c.text);
    Json description = phone_at(33, "true");
    // The property table is edited in the description before the fake is built from it.
    phone(description)["properties"][c.property] = c.text;
    FakePhone fake(description);
    auto runtime = fake.runtime();
    auto inspection = inspect(*runtime, serial);
    if (c.message.empty()) {
      ASSERT_TRUE(inspection) << inspection.error().message;
      if (std::string(c.property) == "ro.serialno") EXPECT_EQ(inspection->identity, c.text);
      else EXPECT_EQ(inspection->sdk, 33u);
    } else {
      ASSERT_FALSE(inspection);
      // Each refusal is compared as a whole AppError built by AppError::from from the expected
      // message.
      EXPECT_EQ(inspection.error(), diagnostics::AppError::from(c.message));
    }
  }
}

TEST(Inspect, RefusesSettingValuesItDoesNotKnow) {
  // Each value fails validate_value for its strategy. Monitor takes only lowercase "true" or
  // "false", and an empty read at 34 is not "null". Limit takes 0 to 2147483647, so 2147483648 and
  // -5 fail.
  for (auto [sdk, value] : {std::pair{33, "TRUE"}, {33, "0"}, {34, ""}, {31, "2147483648"}, {31, "-5"}}) {
    SCOPED_TRACE(value);
    FakePhone fake(phone_at(sdk));
    // The read command follows the strategy: device_config at 31, and global settings at 33 and
    // 34.
    const auto read = sdk == 31 ? std::vector<std::string>{"device_config", "get", "activity_manager",
                                                            "max_phantom_processes"}
                                : std::vector<std::string>{"settings", "get", "global",
                                                           "settings_enable_monitor_phantom_procs"};
    override_shell(fake, read, {{"stdout", std::string(value) + "\n"}});
    auto runtime = fake.runtime();
    auto inspection = inspect(*runtime, serial);
    ASSERT_FALSE(inspection);
    EXPECT_EQ(inspection.error(), diagnostics::AppError::from("系统返回了未知配置，已停止修改"));
  }
}

TEST(Inspect, AdbFailureEndsTheInspectionUnchanged) {
  FakePhone fake(phone_at(33, "true"));
  // ro.serialno is the fifth command, so inspect stops after five calls with stage identity, and
  // no later command runs.
  override_shell(fake, {"getprop", "ro.serialno"}, {{"stderr", "error: closed"}, {"exit", 1}});
  auto runtime = fake.runtime();
  auto inspection = inspect(*runtime, serial);
  ASSERT_FALSE(inspection);
  EXPECT_EQ(inspection.error().code, "adb_failed");
  EXPECT_EQ(inspection.error().stage, "identity");
  EXPECT_EQ(fake.calls().size(), 5u);

  fake.clear_calls();
  // A malformed serial (here one containing a space) is refused before any adb call is made.
  EXPECT_EQ(inspect(*runtime, "bad serial").error().message, "设备标识无效，请重新选择设备");
  EXPECT_TRUE(fake.calls().empty());
}

// The record is available when its identity, fingerprint, sdk, strategy and target all match the
// phone and the phone holds either the original or the target value. A third value gives
// external_change, and any other mismatch gives system_changed. A pending marker alone gives
// incomplete, unparsable text or a directory gives unreadable, and no file gives none.
TEST(Inspect, ReportsWhatTheRestoreRecordSays) {
  struct Case {
    std::string name;
    std::string value;                     // on the phone
    std::optional<std::string> record;     // text of the record file
    bool pending;
    bool record_is_directory;
    std::string status;
  };
  const auto text = [](Backup b) { return *write_backup(b); };
  std::vector<Case> cases;
  // This record was taken at API 33 while the phone held "true", with "false" as its target.
  const Backup base{identity, fingerprint_at(33), 33, "monitor", "true", "false"};
  auto with = [&](auto change) {
    Backup b = base;
    change(b);
    return text(b);
  };
  cases.push_back({"original", "true", text(base), false, false, "available"});
  cases.push_back({"target", "false", text(base), true, false, "available"});  // pending ignored beside a record
  cases.push_back({"third value", "null", text(base), false, false, "external_change"});
  cases.push_back({"other target", "true", with([](Backup& b) { b.target = "2147483647"; }), false, false,
                   "system_changed"});
  cases.push_back({"other sdk", "true", with([](Backup& b) { b.sdk = 31; }), false, false, "system_changed"});
  cases.push_back({"other build", "true", with([](Backup& b) { b.fingerprint += "x"; }), false, false,
                   "system_changed"});
  cases.push_back({"other strategy", "true", with([](Backup& b) { b.strategy = "limit"; }), false, false,
                   "system_changed"});
  cases.push_back({"other identity", "true", with([](Backup& b) { b.identity = "SER-x"; }), false, false,
                   "system_changed"});
  cases.push_back({"pending only", "true", std::nullopt, true, false, "incomplete"});
  cases.push_back({"not json", "true", std::string("{not json"), false, false, "unreadable"});
  cases.push_back({"directory", "true", std::nullopt, false, true, "unreadable"});
  cases.push_back({"nothing", "true", std::nullopt, false, false, "none"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePhone fake(phone_at(33, c.value == "null" ? "" : c.value));
    auto runtime = fake.runtime();
    // The record and its pending marker are placed where inspect will look for this identity.
    const auto record = backup_path(*runtime, identity);
    if (c.record) put_file(record, *c.record);
    if (c.pending) put_file(pending_path(record), "");
    if (c.record_is_directory) fs::create_directories(record);
    auto inspection = inspect(*runtime, serial);
    ASSERT_TRUE(inspection) << inspection.error().message;
    EXPECT_EQ(inspection->backup_status, c.status);
    // can_restore is true only for the available status.
    EXPECT_EQ(inspection->can_restore, c.status == "available");
  }
}

TEST(InspectDevice, AnswersTheInspectionAsJson) {
  FakePhone fake(phone_at(33, "true"));
  auto runtime = fake.runtime();
  auto answer = inspect_device(*runtime, serial);
  ASSERT_TRUE(answer);
  // The answer starts with android, the first key in byte order. It reads back to the same
  // Inspection that inspect returns directly.
  EXPECT_EQ(answer->begin().key(), "android");
  EXPECT_EQ(read_inspection(*answer).value(), inspect(*runtime, serial).value());
  // An empty serial gets the same refusal as a malformed one.
  EXPECT_EQ(inspect_device(*runtime, "").error().message, "设备标识无效，请重新选择设备");
}

}  // namespace
}  // namespace device
