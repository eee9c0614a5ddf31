// Applying and restoring checklist items on the fake phone: what is saved,
// what is written, and what every failure leaves behind.
#include <gtest/gtest.h>

#include "device/restore/backup.hpp"
#include "device/setup/change_item.hpp"
#include "device/setup/test_companion.hpp"

namespace device::setup {
namespace {

using namespace device::setup::testing;
namespace fs = std::filesystem;
using Calls = std::vector<std::vector<std::string>>;

// The whitelist is read with this dumpsys call; the writes append "+com.ombrix.plus" or
// "-com.ombrix.plus".
const std::vector<std::string> whitelist{"dumpsys", "deviceidle", "whitelist"};
// The appops get and set calls for the companion package, compared against the fake's recorded
// shell calls.
std::vector<std::string> appop_get(const std::string& key) { return {"cmd", "appops", "get", "com.ombrix.plus", key}; }
std::vector<std::string> appop_set(const std::string& key, const std::string& mode) {
  return {"cmd", "appops", "set", "com.ombrix.plus", key, mode};
}

// Each start builds a new fake phone, takes its inspection as `expected` and clears the calls, so
// only the change's own calls are counted.
class ChangeItem : public ::testing::Test {
 public:
  void start(const Json& description) {
    fake = std::make_unique<FakePhone>(description);
    runtime = fake->runtime();
    expected = shown(*runtime);
    fake->clear_calls();
  }
  diagnostics::Result<setup::Setup> change(std::string_view item, bool restore) {
    return change_item(*runtime, expected, item, restore);
  }
  // A missing record reads as the empty string, which no saved record equals.
  std::string record_text(std::string_view item) const {
    const auto file = path(*runtime, identity, item);
    return fs::exists(file) ? slurp(file) : "";
  }
  // The exact text saved for the test phone at sdk 33, with `original` spliced in as its JSON
  // object.
  std::string record_of(const std::string& original) const {
    return R"({"identity":"SER-0123456789abcdef","fingerprint":")" + fingerprint_at(33) + R"(","original":)" +
           original + "}";
  }
  Calls writes() const { return writes_in(fake->call_args()); }
  Item item(const setup::Setup& report, std::size_t index) const { return report.items.at(index); }

  std::unique_ptr<FakePhone> fake;
  std::unique_ptr<Runtime> runtime;
  Inspection expected;
};

// A wrong case or an empty name counts as unknown too, and each is refused without a single adb
// call.
TEST_F(ChangeItem, UnknownItemsAreRefusedBeforeThePhoneIsTouched) {
  start(companion_phone());
  for (const char* name : {"wifi", "", "Battery"}) {
    auto result = change(name, false);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), diagnostics::AppError("state_conflict", "validation", "未知的设置项", false));
  }
  EXPECT_TRUE(fake->calls().empty());
}

// Full cycle on battery: the first apply saves "false" and writes, the restore writes back and
// keeps the record, and a later apply reuses that record.
TEST_F(ChangeItem, BatteryApplySavesThenWritesThenRestores) {
  start(companion_phone());
  auto applied = change("battery", false);
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_EQ(record_text("battery"), record_of(R"({"battery":"false"})"));
  EXPECT_EQ(battery_of(*fake), "true");
  EXPECT_EQ(item(*applied, 1), (Item{"battery", "done", "电池优化白名单：已加入", false, true}));
  const Calls calls = fake->call_args();
  // The 35 calls cover the checks, reads, write and closing checklist report; the slices below pin
  // their order.
  ASSERT_EQ(calls.size(), 35u) << "check, save read, plan read, check, read, write, read-back, report";
  // Calls 9 and 10 are the save read and the plan read of the whitelist, both before any write.
  EXPECT_EQ((Calls(calls.begin() + 9, calls.begin() + 11)), (Calls{shell_args(whitelist), shell_args(whitelist)}));
  EXPECT_EQ(calls[19], shell_args({"pm", "path", "com.ombrix.plus"})) << "the identity check just before the write";
  // The write sits between a fresh read and the confirming read-back.
  EXPECT_EQ((Calls(calls.begin() + 20, calls.begin() + 23)),
            (Calls{shell_args(whitelist), shell_args({"dumpsys", "deviceidle", "whitelist", "+com.ombrix.plus"}),
                   shell_args(whitelist)}));

  fake->clear_calls();
  auto restored = change("battery", true);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(writes(), (Calls{shell_args({"dumpsys", "deviceidle", "whitelist", "-com.ombrix.plus"})}));
  EXPECT_EQ(battery_of(*fake), "false");
  // After the restore the item is pending again, with both can_apply and can_restore true because
  // the record stays.
  EXPECT_EQ(item(*restored, 1), (Item{"battery", "pending", "电池优化白名单：未加入", true, true}));
  EXPECT_EQ(record_text("battery"), record_of(R"({"battery":"false"})")) << "a restore keeps the record";

  fake->clear_calls();
  // This apply finds the record and writes without saving again.
  ASSERT_TRUE(change("battery", false)) << "a later apply reuses the record";
  EXPECT_EQ(writes(), (Calls{shell_args({"dumpsys", "deviceidle", "whitelist", "+com.ombrix.plus"})}));
}

// An already whitelisted phone still gets a record of "true"; restoring to "true" writes nothing
// because the key already holds its wanted value.
TEST_F(ChangeItem, BatteryAlreadyWhitelistedIsSavedAndLeftAlone) {
  Json description = companion_phone();
  whitelist_app(description);
  start(description);
  auto applied = change("battery", false);
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_EQ(record_text("battery"), record_of(R"({"battery":"true"})"));
  EXPECT_EQ(item(*applied, 1), (Item{"battery", "done", "电池优化白名单：已加入", false, true}));
  auto restored = change("battery", true);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(battery_of(*fake), "true");
}

// RUN_ANY_IN_BACKGROUND starts at "default", so the record keeps "default" and the restore later
// puts it back.
TEST_F(ChangeItem, BackgroundApplyWritesEachKeyWithItsReadBack) {
  Json description = companion_phone();
  set_appop(description, "RUN_ANY_IN_BACKGROUND", "default");
  start(description);
  auto applied = change("background", false);
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_EQ(record_text("background"),
            record_of(R"({"RUN_ANY_IN_BACKGROUND":"default","RUN_IN_BACKGROUND":"ignore"})"));
  EXPECT_EQ(item(*applied, 2),
            (Item{"background", "done", "RUN_IN_BACKGROUND：允许；RUN_ANY_IN_BACKGROUND：允许", false, true}));
  Calls around_writes;
  const Calls calls = fake->call_args();
  // Keeps each call whose sixth argument is "set", with the calls before and after it, so every
  // write shows up between two reads of its own key.
  for (std::size_t i = 1; i + 1 < calls.size(); ++i) {
    if (calls[i].size() > 5 && calls[i][5] == "set") around_writes.insert(around_writes.end(), {calls[i - 1], calls[i], calls[i + 1]});
  }
  EXPECT_EQ(around_writes, (Calls{shell_args(appop_get("RUN_IN_BACKGROUND")),
                                  shell_args(appop_set("RUN_IN_BACKGROUND", "allow")),
                                  shell_args(appop_get("RUN_IN_BACKGROUND")),
                                  shell_args(appop_get("RUN_ANY_IN_BACKGROUND")),
                                  shell_args(appop_set("RUN_ANY_IN_BACKGROUND", "allow")),
                                  shell_args(appop_get("RUN_ANY_IN_BACKGROUND"))}));

  auto restored = change("background", true);
  ASSERT_TRUE(restored) << restored.error().message;
  // Each key goes back to its own original, "ignore" and "default".
  EXPECT_EQ(appop_of(*fake, "RUN_IN_BACKGROUND"), "ignore");
  EXPECT_EQ(appop_of(*fake, "RUN_ANY_IN_BACKGROUND"), "default");
  EXPECT_EQ(item(*restored, 2).detail, "RUN_IN_BACKGROUND：ignore；RUN_ANY_IN_BACKGROUND：系统默认");
}

// The fake ignores writes, so the first read-back fails, the second key is never written and the
// record made before the write remains.
TEST_F(ChangeItem, ReadBackMismatchKeepsTheRecord) {
  Json description = companion_phone();
  phone(description)["ignore_writes"] = true;
  start(description);
  auto applied = change("background", false);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), diagnostics::AppError("readback_mismatch", "readback",
                                                   "写入后未确认设置生效，原值记录已保留，请重新检测", true));
  EXPECT_EQ(writes(), (Calls{shell_args(appop_set("RUN_IN_BACKGROUND", "allow"))})) << "stops at the first key";
  EXPECT_EQ(record_text("background"),
            record_of(R"({"RUN_ANY_IN_BACKGROUND":"ignore","RUN_IN_BACKGROUND":"ignore"})"));
  auto setup = inspect_setup(*runtime, serial);
  ASSERT_TRUE(setup);
  // The kept record lets the checklist offer a restore even though the apply failed.
  EXPECT_TRUE(item(*setup, 2).can_restore);
}

// The second key's set fails once; the retry finds the first key already at "allow", skips it and
// writes only the second.
TEST_F(ChangeItem, AnInterruptedApplyContinuesWhereItStopped) {
  start(companion_phone());
  override_shell(*fake, appop_set("RUN_ANY_IN_BACKGROUND", "allow"), {{"stderr", "error: closed\n"}, {"exit", 1}, {"times", 1}});
  auto first = change("background", false);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().stage, "configuration_write");
  EXPECT_EQ(appop_of(*fake, "RUN_IN_BACKGROUND"), "allow");
  EXPECT_EQ(appop_of(*fake, "RUN_ANY_IN_BACKGROUND"), "ignore");

  fake->clear_calls();
  ASSERT_TRUE(change("background", false));
  EXPECT_EQ(writes(), (Calls{shell_args(appop_set("RUN_ANY_IN_BACKGROUND", "allow"))}));
  EXPECT_EQ(record_text("background"),
            record_of(R"({"RUN_ANY_IN_BACKGROUND":"ignore","RUN_IN_BACKGROUND":"ignore"})"))
      << "the originals from before the first attempt";
  // The restore brings both keys back to "ignore" from that first record.
  ASSERT_TRUE(change("background", true));
  EXPECT_EQ(appop_of(*fake, "RUN_IN_BACKGROUND"), "ignore");
  EXPECT_EQ(appop_of(*fake, "RUN_ANY_IN_BACKGROUND"), "ignore");
}

// Each case arranges one refusal on a fresh phone, then checks that nothing was written and both
// starting values are intact.
TEST_F(ChangeItem, RefusalsWriteNothing) {
  struct Case {
    const char* name;
    std::function<void(ChangeItem&)> arrange;
    std::string item;
    bool restore;
    diagnostics::AppError want;
  };
  using diagnostics::AppError;
  // Returns an arrange step that writes a record for `item` with the given original object.
  const auto record = [](std::string item, std::string original) {
    return [=](ChangeItem& t) { put_file(path(*t.runtime, identity, item), t.record_of(original)); };
  };
  const AppError changed_outside = AppError::from("设置已在外部改变，已停止操作，请重新检测并人工核对");
  // The cases cover a missing, invalid, partial, foreign-build or contradicted record, an
  // uninstalled app, another phone on the serial, and changes that land between planning and the
  // write.
  const Case cases[] = {
      {"RestoreWithoutRecord", [](ChangeItem&) {}, "battery", true, AppError::from("本机没有后台设置恢复记录")},
      {"InvalidSavedValueApply", record("battery", R"({"battery":"maybe"})"), "battery", false,
       AppError::from("后台设置恢复值不合法，已停止操作")},
      {"InvalidSavedValueRestore", record("battery", R"({"battery":"maybe"})"), "battery", true,
       AppError::from("后台设置恢复值不合法，已停止操作")},
      {"RecordLacksAKey", record("background", R"({"RUN_IN_BACKGROUND":"ignore"})"), "background", false,
       AppError::from("恢复记录缺少原值")},
      {"ChangedOnThePhone", record("background", R"({"RUN_ANY_IN_BACKGROUND":"deny","RUN_IN_BACKGROUND":"deny"})"),
       "background", false, changed_outside},
      {"ChangedOnThePhoneRestore",
       record("background", R"({"RUN_ANY_IN_BACKGROUND":"deny","RUN_IN_BACKGROUND":"deny"})"), "background", true,
       changed_outside},
      {"RecordOfAnotherBuild",
       [](ChangeItem& t) {
         // Same identity but a different fingerprint, so the record belongs to another build.
         put_file(path(*t.runtime, identity, "battery"),
                  R"({"identity":"SER-0123456789abcdef","fingerprint":"old","original":{"battery":"false"}})");
       },
       "battery", false, AppError::from("后台设置恢复记录与当前系统不一致，已停止修改")},
      {"AppUninstalledApply", [](ChangeItem& t) { t.fake->update([](Json& d) { phone(d)["packages"] = Json::object(); }); },
       "battery", false, AppError::from("未安装 Ombrix+，已停止操作")},
      {"AppUninstalledRestore",
       [](ChangeItem& t) { t.fake->update([](Json& d) { phone(d)["packages"] = Json::object(); }); }, "background", true,
       AppError::from("未安装 Ombrix+，已停止操作")},
      {"AnotherPhoneOnTheSerial",
       [](ChangeItem& t) { t.fake->update([](Json& d) { phone(d)["properties"]["ro.serialno"] = "SER-OTHER"; }); },
       "battery", false, AppError::from("手机或系统已变化，请重新检测")},
      {"ChangedBetweenPlanAndWrite",
       [](ChangeItem& t) {
         // With skip 2, the save read and the plan read see the real value, and only the third
         // read, just before the write, sees "deny".
         override_shell(*t.fake, appop_get("RUN_IN_BACKGROUND"),
                        {{"stdout", "RUN_IN_BACKGROUND: deny\n"}, {"skip", 2}, {"times", 1}});
       },
       "background", false, AppError::from("设置刚刚发生变化，请重新检测")},
      {"PhoneSwappedBeforeTheWrite",  // the second identity check sees another phone
       [](ChangeItem& t) {
         // The first serial read, in the opening identity check, passes; later ones report another
         // serial, so the check just before the write refuses.
         override_shell(*t.fake, {"getprop", "ro.serialno"}, {{"stdout", "SER-OTHER\n"}, {"skip", 1}});
       },
       "battery", false, AppError::from("手机或系统已变化，请重新检测")},
      {"SystemUpdatedBeforeTheWrite",
       [](ChangeItem& t) {
         // The same pattern for the build fingerprint, exercised through the background item.
         override_shell(*t.fake, {"getprop", "ro.build.fingerprint"}, {{"stdout", "new/build\n"}, {"skip", 1}});
       },
       "background", false, AppError::from("手机或系统已变化，请重新检测")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(companion_phone());
    c.arrange(*this);
    auto result = change(c.item, c.restore);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.want);
    // Whatever the case, both companion items keep their starting values, showing the refusal
    // wrote nothing.
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(battery_of(*fake), "false");
    EXPECT_EQ(appop_of(*fake, "RUN_IN_BACKGROUND"), "ignore");
  }
}

// With the save's fourth disk step failing, the change stops before any phone write and leaves
// only the pending file behind.
TEST_F(ChangeItem, AFailedSaveStopsBeforeThePhoneAndThePendingFileIsReusedLater) {
  start(companion_phone());
  FaultyDisk disk(4, FaultyDisk::Mode::fail_one);  // create_directories, create_new, write_all, sync
  auto failed = change_item(*runtime, expected, "battery", false, disk);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "无法保存后台设置原值");
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(record_text("battery"), "");
  EXPECT_TRUE(fs::exists(pending_path(path(*runtime, identity, "battery"))));

  // A retry on the real disk completes the save, removes the pending file and goes on to the
  // write.
  ASSERT_TRUE(change("battery", false));
  EXPECT_EQ(record_text("battery"), record_of(R"({"battery":"false"})"));
  EXPECT_FALSE(fs::exists(pending_path(path(*runtime, identity, "battery"))));
  EXPECT_EQ(battery_of(*fake), "true");
}

// system goes through the phantom-process change: the apply writes "false", the restore puts
// "true" back and deletes the backup, and a second restore is refused.
TEST_F(ChangeItem, SystemIsTheSettingChangeFollowedByTheChecklist) {
  start(companion_phone(33, "allow", "true"));
  auto applied = change("system", false);
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_EQ(writes(), (Calls{shell_args({"settings", "put", "global", "settings_enable_monitor_phantom_procs", "false"})}));
  EXPECT_EQ(item(*applied, 0), (Item{"system", "done", "关闭幻影进程监控；当前值 false", false, true}));
  EXPECT_EQ(applied->inspection.backup_status, "available");

  // The setting change needs the latest inspection as `expected`, so the one returned by the apply
  // is used.
  expected = applied->inspection;
  auto restored = change("system", true);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(item(*restored, 0), (Item{"system", "pending", "关闭幻影进程监控；当前值 true", true, false}));
  EXPECT_FALSE(fs::exists(backup_path(*runtime, identity)));

  // With the backup gone, the setting change itself refuses another restore.
  auto refused = change("system", true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "设备或设置已变化，请重新检查后再操作") << "errors of the setting change pass through";
}

}  // namespace
}  // namespace device::setup
