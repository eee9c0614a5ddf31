/*
 * Drives dispatch_command through a test app handle and checks how each command answers and what
 * it leaves in the runtime's diagnostics log. The fixture registers an UpdateInstallation and a
 * device::Runtime whose adb path names a file the test never creates, so device requests that are
 * read and run answer adb_missing. Tests call invoke, wait for the resolver's answer, then inspect
 * the answer or count records. The lock tests rely on lock_for_update and device requests
 * competing for the same operation reservation on the runtime.
 */
#include "shell/main/command_table.hpp"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "device/runtime.hpp"
#include "platform/json/strict.hpp"
#include "shell/main/test_app_handle_test.hpp"
#include "shell/main/update_lock.hpp"

namespace shell {
namespace {

using nlohmann::json;
using testing::invoke;

// The exact refusal expected whenever the reservation is already held. Tests compare whole JSON
// values, so every field, stage and retryable included, must match.
const json busy = json::parse(
    R"({"code":"busy","message":"设备操作或更新安装正在进行，请完成后重试","retryable":true,"stage":"validation"})");

class CommandTable : public ::testing::Test {
 protected:
  // Both states are in place before any command runs; MissingStateIsRefusedNamingIt builds its own
  // bare handle to see what happens without them.
  CommandTable() {
    app.state().manage(std::make_shared<UpdateInstallation>());
    app.state().manage(runtime);
  }

  std::size_t records() const { return runtime->diagnostics.entries().size(); }

  ombrix::test::TempDir temp_dir;
  // Members initialize in declaration order, so dir must follow temp_dir and precede app and
  // runtime, which both use it.
  std::filesystem::path dir = temp_dir.path();
  testing::TestAppHandle app{dir};
  std::shared_ptr<device::Runtime> runtime = std::make_shared<device::Runtime>(dir / "no-adb", dir);
};

// Each name differs from a real command only by case, separator or trailing whitespace, or is
// empty or foreign to the table; none may be handled.
TEST_F(CommandTable, NamesMatchByteForByte) {
  for (const char* name : {"Device_action", "device-action", "device_action ", "", "lock_for_update\n", "event.listen"})
    EXPECT_FALSE(invoke(app, name).handled) << name;
}

TEST_F(CommandTable, UnreadableArgumentsAreRefusedWithTextNamingKeyAndCommand) {
  struct Case {
    const char* command;
    json args;
    const char* key;
  };
  // Each case lacks the named key or gives it the wrong shape; even the connect request missing
  // its address is expected to name request in the refusal text.
  const Case cases[] = {
      {"device_action", json::object(), "request"},
      {"device_action", {{"request", {{"action", "connect"}}}}, "request"},
      {"report_ui_event", {{"event", 3}}, "event"},
      {"report_ui_event", json::object(), "event"},
      {"open_brand_link", {{"target", nullptr}}, "target"},
      {"submit_feedback", json::object(), "request"},
  };
  for (const auto& c : cases) {
    auto answer = invoke(app, c.command, c.args).wait();
    EXPECT_FALSE(answer.ok) << c.command;
    ASSERT_TRUE(answer.value.is_string()) << answer.value;
    auto text = answer.value.get<std::string>();
    EXPECT_NE(text.find(c.key), std::string::npos) << text;
    EXPECT_NE(text.find(c.command), std::string::npos) << text;
  }
  // These refusals come from argument reading, before any request runs, so nothing is recorded.
  EXPECT_EQ(records(), 0u);
}

// As the channel hands them over: the value with the last of each repeated
// key, and where the repeats were.
testing::Call invoke_text(platform::AppHandle& app, std::string command, std::string_view args) {
  // The noted repeats travel with the invocation so each command's argument reader can judge them;
  // the dereference assumes the text parses.
  auto noted = platform::json::parse_noting_repeats(args);
  return invoke(app, std::move(command), std::move(noted->value), std::move(noted->repeated));
}

TEST_F(CommandTable, RepeatsInsideAnArgumentAreForItsReaderToJudge) {
  // The repeats sit in a field the devices reader never reads, nested or at the request's own
  // level, so both requests run and end in adb_missing.
  for (auto args : {R"({"request":{"action":"devices","x":{"a":1,"a":2}}})", R"({"request":{"action":"devices","x":1,"x":2}})"}) {
    auto ignored = invoke_text(app, "device_action", args).wait();
    EXPECT_EQ(ignored.value["code"], "adb_missing") << "read and run: " << ignored.value;
  }

  // Here the repeated field is one the reader uses, address for connect and contact for feedback,
  // so both are refused with text naming it.
  auto field = invoke_text(app, "device_action", R"({"request":{"action":"connect","address":"a","address":"a"}})").wait();
  auto feedback = invoke_text(app, "submit_feedback", R"({"request":{"request_key":"x","contact":"","contact":""}})").wait();
  for (const auto& [refused, key] : {std::pair{field, "address"}, std::pair{feedback, "contact"}}) {
    ASSERT_TRUE(refused.value.is_string()) << refused.value;
    EXPECT_NE(refused.value.get<std::string>().find("duplicate field `" + std::string(key) + "`"), std::string::npos)
        << refused.value;
  }
  // The two records are the two devices requests from the loop above.
  EXPECT_EQ(records(), 2u) << "only the requests that ran are recorded";
}

TEST_F(CommandTable, MissingStateIsRefusedNamingIt) {
  testing::TestAppHandle bare{dir};
  // The runtime is looked up first: the bare handle is refused naming rt, and once the runtime is
  // added the refusal names installation instead.
  auto answer = invoke(bare, "lock_for_update").wait();
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.value.get<std::string>().find("`rt`"), std::string::npos);
  bare.state().manage(runtime);
  answer = invoke(bare, "lock_for_update").wait();
  EXPECT_NE(answer.value.get<std::string>().find("`installation`"), std::string::npos);
  EXPECT_TRUE(runtime->reserve_operation()) << "a refused call took the lock";
}

TEST_F(CommandTable, UpdateLockExcludesDeviceWorkButNotThePoll) {
  // Locking a second time also answers null, so the update lock does not count its own hold as
  // busy.
  EXPECT_EQ(invoke(app, "lock_for_update").wait().value, nullptr);
  EXPECT_EQ(invoke(app, "lock_for_update").wait().value, nullptr);

  auto refused = invoke(app, "device_action", {{"request", {{"action", "devices"}}}}).wait();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, busy);
  // connection_status bypasses the reservation, so the poll is still served while the update lock
  // is held.
  auto poll = invoke(app, "device_action", {{"request", {{"action", "connection_status"}}}}).wait();
  EXPECT_NE(poll.value, busy);
  // The refused devices request is recorded as an error with code busy; the poll leaves no record.
  ASSERT_EQ(records(), 1u);
  auto record = runtime->diagnostics.entries()[0];
  EXPECT_EQ(std::tie(record.operation, record.result, record.code), std::make_tuple("devices", "error", "busy"));

  EXPECT_EQ(invoke(app, "unlock_after_update").wait().value, nullptr);
  EXPECT_NE(invoke(app, "device_action", {{"request", {{"action", "devices"}}}}).wait().value, busy);
}

TEST_F(CommandTable, LockForUpdateIsBusyWhileADeviceRequestHoldsTheLock) {
  {
    // A reservation taken directly on the runtime makes lock_for_update busy; leaving the block
    // releases it.
    auto request = runtime->reserve_operation();
    ASSERT_TRUE(request);
    auto answer = invoke(app, "lock_for_update").wait();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, busy);
  }
  EXPECT_EQ(invoke(app, "lock_for_update").wait().value, nullptr) << "a refusal must not leave a hold behind";
}

TEST_F(CommandTable, UiEventsAreRecordedByTheirExactNames) {
  // Every event is answered null, but only help_open and vue_error are recorded; the case change,
  // trailing space, device operation name and empty name leave nothing.
  for (const char* event : {"help_open", "vue_error", "VUE_ERROR", "app_active ", "devices", ""}) {
    auto answer = invoke(app, "report_ui_event", {{"event", event}});
    EXPECT_TRUE(answer.handled);
    auto got = answer.wait();
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.value, nullptr);
  }
  auto entries = runtime->diagnostics.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].operation, "help_open");
  EXPECT_EQ(entries[0].code, "ok");
  // The time is copied from the entry because it cannot be predicted; the rest shows vue_error
  // logged as error, code unexpected, stage frontend, duration zero.
  const diagnostics::Record vue{entries[1].time, "vue_error", "error", "unexpected", "frontend", 0};
  EXPECT_EQ(entries[1], vue);
}

TEST_F(CommandTable, DiagnosticsEntriesAnswersTheRecordsOldestFirst) {
  // 503 records with durations 0 to 502, the first three app_exit. Only the newest 500 are
  // answered, so the app_exit ones are gone and durations run 3 through 502.
  for (int i = 0; i < 503; ++i) runtime->diagnostics.record(i < 3 ? "app_exit" : "help_open", "success", std::nullopt, i);
  auto answer = invoke(app, "diagnostics_entries").wait();
  ASSERT_TRUE(answer.value.is_array());
  ASSERT_EQ(answer.value.size(), 500u);
  EXPECT_EQ(answer.value.front()["duration_ms"], 3);
  EXPECT_EQ(answer.value.back()["duration_ms"], 502);
  EXPECT_EQ(answer.value.front()["operation"], "help_open");
}

TEST_F(CommandTable, SupportsAutoUpdateReadsTheEnvironmentAtEachCall) {
  unsetenv("APPIMAGE");
  EXPECT_EQ(invoke(app, "supports_auto_update").wait().value, false);
  // Set but empty still answers true, so the check is for presence, not content.
  setenv("APPIMAGE", "", 1);
  EXPECT_EQ(invoke(app, "supports_auto_update").wait().value, true);
  unsetenv("APPIMAGE");
}

TEST_F(CommandTable, SystemLocaleAnswersATagOrNull) {
  // All four variables system_locale consults are cleared so the machine running the test cannot
  // affect the result.
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
  EXPECT_EQ(invoke(app, "system_locale").wait().value, nullptr);
  setenv("LANG", "zh_CN.UTF-8", 1);
  EXPECT_EQ(invoke(app, "system_locale").wait().value, "zh-CN");
  unsetenv("LANG");
}

TEST_F(CommandTable, AsynchronousCommandsAnswerFromTheirTask) {
  // Docs is not an accepted brand target and the feedback carries an empty log list; each is
  // answered with its message text from the task and leaves no record.
  auto brand = invoke(app, "open_brand_link", {{"target", "Docs"}});
  EXPECT_TRUE(brand.handled);
  EXPECT_EQ(brand.wait().value, "无效的品牌入口");
  auto feedback = invoke(app, "submit_feedback",
                         {{"request", {{"request_key", "x"}, {"description", "d"}, {"contact", ""}, {"logs", json::array()}}}});
  EXPECT_EQ(feedback.wait().value, "反馈内容或日志格式不正确");
  EXPECT_EQ(records(), 0u);
}

}  // namespace
}  // namespace shell
