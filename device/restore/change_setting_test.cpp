/*
 * Tests change_setting against a FakePhone at a chosen sdk level, with records kept in the
 * runtime's backup directory. The fixture builds a fresh phone for each start call. Helpers
 * inspect the phone, list only the write commands from the call log, and read the stored setting.
 * Each test then checks three things: the setting on the phone, the record file, and the
 * inspection that change_setting returns.
 */
#include "device/restore/change_setting.hpp"

#include <gtest/gtest.h>

#include "device/restore/backup.hpp"
#include "device/test_phone.hpp"

namespace device {
namespace {

using namespace device::testing;
namespace fs = std::filesystem;

class ChangeSettingTest : public ::testing::Test {
 protected:
  // Replaces both the phone and its runtime. An empty value starts the phone with the setting
  // absent, which reads back as "null".
  void start(int sdk, const std::string& value = "", const std::string& limit = "32") {
    sdk_ = sdk;
    fake_ = std::make_unique<FakePhone>(phone_at(sdk, value, limit));
    runtime_ = fake_->runtime();
  }
  // A failed inspection is reported as a test failure, but a default Inspection is returned so
  // that the test can go on.
  Inspection look() {
    auto inspection = inspect(*runtime_, serial);
    EXPECT_TRUE(inspection) << inspection.error().message;
    return inspection.value_or(Inspection{});
  }
  fs::path record() const { return backup_path(*runtime_, identity); }
  std::string setting() const { return setting_of(*fake_, sdk_); }
  // Shell commands of the call log other than the eight reads of an inspection.
  std::vector<std::vector<std::string>> writes() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& args : fake_->call_args()) {
      if (args.size() > 4 && (args[4] == "put" || args[4] == "delete")) out.push_back(args);
    }
    return out;
  }

  // Kept so that setting() reads the right key for this sdk level.
  int sdk_ = 0;
  std::unique_ptr<FakePhone> fake_;
  // Obtained from fake_, so it is replaced together with it in start.
  std::unique_ptr<Runtime> runtime_;
};

// At sdk 33 the strategy is "monitor" with target "false". The absent setting is saved as original
// "null", and restoring "null" issues a delete rather than a put.
TEST_F(ChangeSettingTest, AppliesAndRestoresTheMonitorOnLevel33) {
  start(33);
  auto applied = change_setting(*runtime_, look(), false);
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_EQ(slurp(record()), R"({"identity":"SER-0123456789abcdef","fingerprint":")" + fingerprint_at(33) +
                                 R"(","sdk":33,"strategy":"monitor","original":"null","target":"false"})");
  EXPECT_EQ(writes(), (std::vector<std::vector<std::string>>{
                          shell_args({"settings", "put", "global", "settings_enable_monitor_phantom_procs", "false"})}));
  EXPECT_EQ(applied->value, "false");
  EXPECT_EQ(applied->backup_status, "available");
  EXPECT_TRUE(applied->can_restore);
  EXPECT_EQ(setting(), "false");

  // Clearing the log makes writes() show only the restore's commands.
  fake_->clear_calls();
  auto restored = change_setting(*runtime_, *applied, true);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(writes(), (std::vector<std::vector<std::string>>{
                          shell_args({"settings", "delete", "global", "settings_enable_monitor_phantom_procs"})}));
  EXPECT_EQ(restored->value, "null");
  EXPECT_EQ(restored->backup_status, "none");
  EXPECT_FALSE(restored->can_restore);
  EXPECT_FALSE(fs::exists(record()));
  EXPECT_EQ(setting(), "null");
  // The fields the restore sets by hand must equal what a new inspection finds.
  EXPECT_EQ(look(), *restored);
}

// At sdk 31 the strategy writes max_phantom_processes through device_config. The apply writes
// "2147483647", and the restore puts "32" back.
TEST_F(ChangeSettingTest, AppliesAndRestoresTheLimitOnLevel31) {
  start(31, "32", "32");
  auto applied = change_setting(*runtime_, look(), false);
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_EQ(writes(), (std::vector<std::vector<std::string>>{shell_args(
                          {"device_config", "put", "activity_manager", "max_phantom_processes", "2147483647"})}));
  EXPECT_EQ(applied->value, "2147483647");
  EXPECT_EQ(read_backup(*runtime_, identity)->value().original, "32");

  fake_->clear_calls();
  auto restored = change_setting(*runtime_, *applied, true);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(writes(), (std::vector<std::vector<std::string>>{
                          shell_args({"device_config", "put", "activity_manager", "max_phantom_processes", "32"})}));
  EXPECT_EQ(setting(), "32");
  EXPECT_FALSE(fs::exists(record()));
}

TEST_F(ChangeSettingTest, ApplyAtTheTargetChangesNothing) {
  start(34, "false");
  const Inspection current = look();
  fake_->clear_calls();
  EXPECT_EQ(change_setting(*runtime_, current, false), current);
  // Eight calls are exactly one inspection.
  EXPECT_EQ(fake_->calls().size(), 8u);  // the one inspection, no write, no read-back
  EXPECT_FALSE(fs::exists(runtime_->backups));

  // An earlier apply that finished: the record stays, so a restore is still possible.
  put_file(record(), *write_backup({identity, fingerprint_at(34), 34, "monitor", "true", "false"}));
  const Inspection finished = look();
  EXPECT_EQ(change_setting(*runtime_, finished, false), finished);
  EXPECT_TRUE(finished.can_restore);
  EXPECT_TRUE(fs::exists(record()));
}

// A record "true" to "false" is already on disk while the phone holds "true". The apply must keep
// that file byte for byte and leave no pending file.
TEST_F(ChangeSettingTest, ReusesTheRecordOfAnInterruptedApply) {
  start(33, "true");
  const std::string saved = *write_backup({identity, fingerprint_at(33), 33, "monitor", "true", "false"});
  put_file(record(), saved);
  auto applied = change_setting(*runtime_, look(), false);
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_EQ(setting(), "false");
  EXPECT_EQ(slurp(record()), saved);
  EXPECT_FALSE(fs::exists(pending_path(record())));
}

TEST_F(ChangeSettingTest, RecordConflictsBlockApplyAndRestore) {
  const std::string fits = *write_backup({identity, fingerprint_at(33), 33, "monitor", "true", "false"});
  const std::string other_build = *write_backup({identity, "old build", 33, "monitor", "true", "false"});
  struct Case {
    std::string status;
    std::string record;  // "" for none
    bool pending;
    std::string value;
  };
  // A pending file alone gives "incomplete", and "{" gives "unreadable". A record from another
  // build gives "system_changed". A fitting record while the phone holds "null", which is neither
  // its original nor its target, gives "external_change".
  for (const Case& c : {Case{"incomplete", "", true, "true"}, Case{"unreadable", "{", false, "true"},
                        Case{"system_changed", other_build, false, "true"},
                        Case{"external_change", fits, false, "null"}}) {
    SCOPED_TRACE(c.status);
    start(33, c.value == "null" ? "" : c.value);
    if (!c.record.empty()) put_file(record(), c.record);
    if (c.pending) put_file(pending_path(record()), "");
    const Inspection current = look();
    ASSERT_EQ(current.backup_status, c.status);
    fake_->clear_calls();
    // Both apply and restore must fail with the same error, and neither may write.
    for (bool restore : {false, true}) {
      EXPECT_EQ(change_setting(*runtime_, current, restore).error(),
                diagnostics::AppError("backup_conflict", "backup",
                                      "恢复记录与当前系统不一致，请先归档旧记录并重新检查", false));
    }
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(setting(), c.value);
  }
}

TEST_F(ChangeSettingTest, RefusesWhatDoesNotMatchThePhone) {
  start(33, "true");
  Inspection stale = look();
  // A changed value in `expected` marks it as stale, and the apply is refused.
  stale.value = "false";
  EXPECT_EQ(change_setting(*runtime_, stale, false).error(),
            diagnostics::AppError::from("设备或设置已变化，请重新检查后再操作"));
  stale = look();
  stale.fingerprint = "other";
  EXPECT_EQ(change_setting(*runtime_, stale, true).error().message, "设备或设置已变化，请重新检查后再操作");

  // A restore with no record fails in restore_value; the message alone yields code
  // "backup_conflict" and stage "validation".
  EXPECT_EQ(change_setting(*runtime_, look(), true).error(),
            diagnostics::AppError("backup_conflict", "validation", "此电脑没有该设备的恢复记录", false));
  EXPECT_TRUE(writes().empty());
  EXPECT_FALSE(fs::exists(runtime_->backups));

  // At sdk 30 the strategy is "unsupported", which the gates reject before any save.
  start(30);
  EXPECT_EQ(change_setting(*runtime_, look(), false).error(),
            diagnostics::AppError("unsupported", "validation", "此系统尚未适配，不执行修改", false));
}

TEST_F(ChangeSettingTest, ApplyNeedsConfirmedManagementRestoreDoesNot) {
  // An empty limit leaves the capability "unconfirmed", as the assertion below shows.
  start(33, "false", "");
  put_file(record(), *write_backup({identity, fingerprint_at(33), 33, "monitor", "true", "false"}));
  const Inspection current = look();
  ASSERT_EQ(current.capability, "unconfirmed");
  // The phone is moved off the target so that the apply reaches the capability gate instead of
  // returning early.
  fake_->update([](Json& d) { phone(d)["settings"]["global"]["settings_enable_monitor_phantom_procs"] = "true"; });
  const Inspection before_apply = look();
  EXPECT_EQ(change_setting(*runtime_, before_apply, false).error(),
            diagnostics::AppError("unknown_runtime", "runtime_probe", "未检测到系统幻影进程管理能力，已停止修改", false));
  // The phone is set back so that `current` matches again; the restore then writes "true" even
  // though the capability is unconfirmed.
  fake_->update([](Json& d) { phone(d)["settings"]["global"]["settings_enable_monitor_phantom_procs"] = "false"; });
  auto restored = change_setting(*runtime_, current, true);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(setting(), "true");
}

TEST_F(ChangeSettingTest, ReadBackMismatchKeepsTheRecord) {
  start(33, "true");
  // Writes succeed but change nothing, so the read-back differs from the written value.
  fake_->update([](Json& d) { phone(d)["ignore_writes"] = true; });
  EXPECT_EQ(change_setting(*runtime_, look(), false).error(),
            diagnostics::AppError("readback_mismatch", "readback",
                                  "未能确认配置写入，恢复记录已保留。请重新连接并检查，勿视为成功", true));
  EXPECT_EQ(read_backup(*runtime_, identity)->value().original, "true");
  EXPECT_EQ(look().backup_status, "available");
}

TEST_F(ChangeSettingTest, FailedWriteAfterTheSaveCanBeRepeated) {
  start(33, "true");
  // Only the first put fails, after the record was saved; the repeat below goes through.
  override_shell(*fake_, {"settings", "put", "global", "settings_enable_monitor_phantom_procs", "false"},
                 {{"stderr", "cmd: Failure calling service settings"}, {"exit", 1}, {"times", 1}});
  const auto failed = change_setting(*runtime_, look(), false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().stage, "configuration_write");
  const std::string saved = slurp(record());
  const Inspection after = look();
  EXPECT_EQ(after.backup_status, "available");

  auto repeated = change_setting(*runtime_, after, false);
  ASSERT_TRUE(repeated) << repeated.error().message;
  EXPECT_EQ(setting(), "false");
  // The repeated apply reuses the saved record unchanged.
  EXPECT_EQ(slurp(record()), saved);
}

TEST_F(ChangeSettingTest, SaveFailureLeavesThePhoneUntouched) {
  start(33, "true");
  // A file where the backup directory belongs makes the status "unreadable", and the gate stops
  // the apply.
  put_file(runtime_->backups, "a file where the directory belongs");
  const Inspection blocked = look();
  EXPECT_EQ(blocked.backup_status, "unreadable");
  EXPECT_EQ(change_setting(*runtime_, blocked, false).error().stage, "backup");
  fs::remove(runtime_->backups);

  // The first disk step, creating the directory, is stopped. The save fails, the phone keeps
  // "true" and no record is left.
  FaultyDisk no_directory(1, FaultyDisk::Mode::stop_here);
  EXPECT_EQ(change_setting(*runtime_, look(), false, no_directory).error().message, "无法建立恢复记录目录");
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(setting(), "true");
  EXPECT_EQ(look().backup_status, "none");
}

TEST_F(ChangeSettingTest, FailedDeleteAfterARestoreIsRetried) {
  start(33, "false");
  put_file(record(), *write_backup({identity, fingerprint_at(33), 33, "monitor", "true", "false"}));
  FaultyDisk stuck(1, FaultyDisk::Mode::fail_one);  // the delete is the restore's only disk step
  EXPECT_EQ(change_setting(*runtime_, look(), true, stuck).error(),
            diagnostics::AppError::from("已恢复配置，但本地恢复记录清理失败"));
  // The phone already holds the original even though the call failed.
  EXPECT_EQ(setting(), "true");
  const Inspection again = look();
  EXPECT_EQ(again.backup_status, "available");
  // The repeated restore passes because restore_value accepts a phone at the original, and this
  // time the delete succeeds.
  auto restored = change_setting(*runtime_, again, true);
  ASSERT_TRUE(restored);
  EXPECT_FALSE(fs::exists(record()));
}

}  // namespace
}  // namespace device
