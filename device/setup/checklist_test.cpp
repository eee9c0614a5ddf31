// The whole checklist report and its two companion items on the fake phone.
#include <gtest/gtest.h>

#include "device/setup/test_companion.hpp"

namespace device::setup {
namespace {

using namespace device::setup::testing;

// This is the message for both companion items when the package is absent. It is compared whole,
// so any change to its wording must be made here too.
const std::string missing = "未检测到 Ombrix+，请先在手机安装并打开 Ombrix+，再重新检测。";

// Writes a restore record for `item` at the runtime's record path for `identity`. `original` is
// spliced in as raw JSON, so callers pass an object literal or deliberately malformed text such as
// duplicate keys. The tests that expect no conflict rely on the default fingerprint matching the
// phone they build.
void put_record(const Runtime& runtime, std::string_view item, const std::string& original,
                const std::string& fingerprint = fingerprint_at(33)) {
  put_file(path(runtime, identity, item),
           R"({"identity":"SER-0123456789abcdef","fingerprint":")" + fingerprint + R"(","original":)" + original + "}");
}

// With the package missing, the system item is still judged. Battery and background report
// missing_app without reading the whitelist or app ops.
TEST(Checklist, MissingAppSkipsTheCompanionReads) {
  FakePhone fake(phone_at(33, "true"));
  auto runtime = fake.runtime();
  auto setup = inspect_setup(*runtime, serial);
  ASSERT_TRUE(setup) << setup.error().message;
  EXPECT_FALSE(setup->installed);
  // The fourth and fifth Item fields are can_apply and can_restore, as the JSON form in the next
  // test shows. The monitor switch read "true", so the system item is pending and can be applied.
  EXPECT_EQ(setup->items[0], (Item{"system", "pending", "关闭幻影进程监控；当前值 true", true, false}));
  EXPECT_EQ(setup->items[1], (Item{"battery", "missing_app", missing, false, false}));
  EXPECT_EQ(setup->items[2], (Item{"background", "missing_app", missing, false, false}));
  // Nine calls cover the inspection and the single pm path call. Any whitelist or app-op read
  // would raise the count.
  EXPECT_EQ(fake.calls().size(), 9u) << "the inspection and the installed check only";
}

TEST(Checklist, ReportInItsJsonForm) {
  // The expected details show that "ignore" becomes the RUN_ANY_IN_BACKGROUND mode and "false"
  // becomes the monitor switch value.
  Json description = companion_phone(33, "ignore", "false");
  // RUN_IN_BACKGROUND is allowed but RUN_ANY_IN_BACKGROUND is ignore, so background stays pending
  // and can be applied. The whitelisted battery item is done.
  set_appop(description, "RUN_IN_BACKGROUND", "allow");
  whitelist_app(description);
  FakePhone fake(description);
  auto runtime = fake.runtime();
  auto setup = inspect_setup(*runtime, serial);
  ASSERT_TRUE(setup) << setup.error().message;
  const Json answer = to_json(*setup);
  EXPECT_EQ(answer["inspection"], device::to_json(setup->inspection));
  EXPECT_EQ(answer["installed"], true);
  EXPECT_EQ(answer["items"].dump(),
            R"([{"can_apply":false,"can_restore":false,"detail":"关闭幻影进程监控；当前值 false","id":"system","status":"done"},)"
            R"({"can_apply":false,"can_restore":false,"detail":"电池优化白名单：已加入","id":"battery","status":"done"},)"
            R"({"can_apply":true,"can_restore":false,"detail":"RUN_IN_BACKGROUND：允许；RUN_ANY_IN_BACKGROUND：ignore",)"
            R"("id":"background","status":"pending"}])");
  // The exact dump fixes both key order and values of every item. This check pins "inspection" as
  // the report's first key.
  EXPECT_EQ(answer.begin().key(), "inspection");
}

// A table of one companion item read against an optional restore record and given app-op modes,
// showing how the status, detail and both flags follow.
TEST(Checklist, CompanionItemsWithAndWithoutRecords) {
  struct Case {
    const char* name;
    std::string item;
    std::string record;  // "" none; else the `original` object
    std::string run, run_any;  // app-op modes on the phone
    Item want;
  };
  // This is the conflict shown when a record exists but a current value is neither the saved
  // original nor the applied value.
  const std::string changed = "设置已在手机上改变，停止自动修改与恢复，请先人工核对（state_conflict）。可打开手机设置检查。";
  // OneKeyAppliedOneSaved: the record holds ignore for both keys. The phone has
  // RUN_IN_BACKGROUND=ignore (the saved value) and RUN_ANY_IN_BACKGROUND=allow (applied), so the
  // item is pending, can be applied again and can be restored. KeyMissingFromRecord shows that a
  // record without this item's keys gives no restore.
  const Case cases[] = {
      {"NotWhitelisted", "battery", "", "allow", "allow", {"battery", "pending", "电池优化白名单：未加入", true, false}},
      {"SavedNotApplied", "battery", R"({"battery":"false"})", "allow", "allow",
       {"battery", "pending", "电池优化白名单：未加入", true, true}},
      {"DefaultShownAsSystemDefault", "background", "", "default", "foreground",
       {"background", "pending", "RUN_IN_BACKGROUND：系统默认；RUN_ANY_IN_BACKGROUND：foreground", true, false}},
      {"OneKeyAppliedOneSaved", "background", R"({"RUN_ANY_IN_BACKGROUND":"ignore","RUN_IN_BACKGROUND":"ignore"})",
       "ignore", "allow", {"background", "pending", "RUN_IN_BACKGROUND：ignore；RUN_ANY_IN_BACKGROUND：允许", true, true}},
      {"BothApplied", "background", R"({"RUN_ANY_IN_BACKGROUND":"ignore"})", "allow", "allow",
       {"background", "done", "RUN_IN_BACKGROUND：允许；RUN_ANY_IN_BACKGROUND：允许", false, true}},
      {"KeyMissingFromRecord", "background", R"({"battery":"true"})", "allow", "allow",
       {"background", "done", "RUN_IN_BACKGROUND：允许；RUN_ANY_IN_BACKGROUND：允许", false, false}},
      {"ChangedOnThePhone", "background", R"({"RUN_ANY_IN_BACKGROUND":"ignore","RUN_IN_BACKGROUND":"ignore"})",
       "deny", "allow", {"background", "unknown", changed, false, false}},
      {"InvalidSavedValue", "battery", R"({"battery":"maybe"})", "allow", "allow",
       {"battery", "unknown", "后台设置恢复值不合法，已停止操作（state_conflict）。可打开手机设置检查。", false, false}},
      {"CorruptRecord", "battery", R"({"battery":"true","battery":"false"})", "allow", "allow",
       {"battery", "unknown", "后台设置恢复记录损坏，请保留记录并反馈问题（backup_conflict）。可打开手机设置检查。", false,
        false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json description = companion_phone(33, "");
    set_appop(description, "RUN_IN_BACKGROUND", c.run);
    set_appop(description, "RUN_ANY_IN_BACKGROUND", c.run_any);
    FakePhone fake(description);
    auto runtime = fake.runtime();
    // The record is written only after the runtime exists, because its path comes from the
    // runtime.
    if (!c.record.empty()) put_record(*runtime, c.item, c.record);
    // Calls app_item directly with installed=true, against the inspection that shown returns,
    // rather than through inspect_setup.
    EXPECT_EQ(app_item(*runtime, shown(*runtime), c.item, true), c.want);
  }
}

// A record saved under another build's fingerprint is a backup conflict, found without reading the
// whitelist.
TEST(Checklist, RecordOfAnotherBuildShowsTheConflict) {
  FakePhone fake(companion_phone());
  auto runtime = fake.runtime();
  put_record(*runtime, "battery", R"({"battery":"false"})", "google/old/build:13/X/1:user/release-keys");
  // Clearing the calls makes the count below cover only the work done inside the EXPECT.
  fake.clear_calls();
  EXPECT_EQ(app_item(*runtime, shown(*runtime), "battery", true),
            (Item{"battery", "unknown",
                  "后台设置恢复记录与当前系统不一致，已停止修改（backup_conflict）。可打开手机设置检查。", false, false}));
  // Eight matches the first test's nine calls less its pm path call. That is consistent with
  // app_item issuing no phone reads once the fingerprint mismatch is found.
  EXPECT_EQ(fake.calls().size(), 8u) << "the record is read before the phone";
}

// A failing whitelist read and an unrecognised app-op answer each turn only their own item
// unknown; the report as a whole still succeeds.
TEST(Checklist, AFailedReadShowsInTheItemOnly) {
  FakePhone fake(companion_phone());
  // This answer has no "KEY: " line and no "No operations.", so appop_value cannot read it.
  override_shell(fake, {"cmd", "appops", "get", "com.ombrix.plus", "RUN_ANY_IN_BACKGROUND"},
                 {{"stdout", "Current mode unknown\n"}});
  // A status of 1 with an error marker on stderr is classified as adb_failed, as the installed
  // tests also show.
  override_shell(fake, {"dumpsys", "deviceidle", "whitelist"}, {{"stderr", "error: closed\n"}, {"exit", 1}});
  auto runtime = fake.runtime();
  auto setup = inspect_setup(*runtime, serial);
  ASSERT_TRUE(setup) << setup.error().message;
  EXPECT_EQ(setup->items[1].status, "unknown");
  EXPECT_EQ(setup->items[1].detail, "ADB 操作失败，请重新连接并导出诊断日志（adb_failed）。可打开手机设置检查。");
  EXPECT_EQ(setup->items[2], (Item{"background", "unknown",
                                   "系统未返回可识别的后台权限，请在手机上检查（state_conflict）。可打开手机设置检查。",
                                   false, false}));
}

// pm path refused with "Permission denied" makes the installed check fail, and that failure ends
// the whole report.
TEST(Checklist, FailsOnlyWhenTheInspectionOrTheInstalledCheckFails) {
  FakePhone fake(companion_phone());
  override_shell(fake, {"pm", "path", "com.ombrix.plus"}, {{"stderr", "Permission denied\n"}, {"exit", 1}});
  auto runtime = fake.runtime();
  auto setup = inspect_setup(*runtime, serial);
  ASSERT_FALSE(setup);
  EXPECT_EQ(setup.error().code, "permission_denied");

  // A serial property of "unknown" makes the inspection itself refuse, because no restore record
  // could be keyed by it.
  fake.update([](Json& d) { phone(d)["properties"]["ro.serialno"] = "unknown"; });
  setup = inspect_setup(*runtime, serial);
  ASSERT_FALSE(setup);
  EXPECT_EQ(setup.error().message, "无法取得可靠的设备标识，不能建立恢复记录");
}

// verify_identity inspects the phone again and accepts only the same identity and fingerprint with
// the package present. It returns the fresh inspection.
TEST(VerifyIdentity, SamePhoneSameBuildAppInstalled) {
  FakePhone fake(companion_phone());
  auto runtime = fake.runtime();
  Inspection expected = shown(*runtime);
  expected.value = "something else";  // only identity and fingerprint are compared
  auto fresh = verify_identity(*runtime, expected);
  ASSERT_TRUE(fresh) << fresh.error().message;
  // The result carries the freshly read value ("null" here), not the one set on `expected`.
  EXPECT_EQ(fresh->value, "null");

  const auto refused = [&](const Inspection& with) {
    auto result = verify_identity(*runtime, with);
    return result ? std::string("accepted") : result.error().message;
  };
  Inspection other = expected;
  other.identity = "SER-other";
  EXPECT_EQ(refused(other), "手机或系统已变化，请重新检测");
  other = expected;
  other.fingerprint += "-updated";
  EXPECT_EQ(refused(other), "手机或系统已变化，请重新检测");

  // Emptying the package list makes the installed check false after the identity has already
  // matched.
  fake.update([](Json& d) { phone(d)["packages"] = Json::object(); });
  EXPECT_EQ(refused(expected), "未安装 Ombrix+，已停止操作");
}

}  // namespace
}  // namespace device::setup
