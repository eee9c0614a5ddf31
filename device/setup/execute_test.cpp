// The four checklist requests through the dispatcher, as the page sends them.
#include <gtest/gtest.h>

#include "device/request.hpp"
#include "device/setup/test_companion.hpp"
#include "platform/json/strict.hpp"

namespace device::setup {
namespace {

using namespace device::setup::testing;

// The text goes through the same strict parse and read_request that the page's requests use before
// the runtime dispatches it.
diagnostics::Result<Json> execute(Runtime& runtime, const std::string& text) {
  auto request = read_request(*platform::json::parse_strict(text));
  EXPECT_TRUE(request) << text;
  return runtime.execute(*request);
}

// Round trip: the inspection object from inspect_setup is passed back verbatim as "expected" in
// every later request.
TEST(ChecklistRequests, AnswerThroughTheDispatcher) {
  FakePhone fake(companion_phone());
  auto runtime = fake.runtime();
  auto report = execute(*runtime, R"({"action":"inspect_setup","serial":"0123456789abcdef"})");
  ASSERT_TRUE(report) << report.error().message;
  // The inspection is serialised back to text so it can be spliced into the next requests.
  const std::string expected = platform::json::dump((*report)["inspection"]);
  EXPECT_EQ((*report)["installed"], true);
  EXPECT_EQ((*report)["items"][1].dump(),
            R"({"can_apply":true,"can_restore":false,"detail":"电池优化白名单：未加入","id":"battery","status":"pending"})");

  // An apply answers with a refreshed report. Battery turns done, and a restore record now exists,
  // so it can be restored.
  auto applied =
      execute(*runtime, R"({"action":"setup_item","expected":)" + expected + R"(,"item":"battery","restore":false})");
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_EQ((*applied)["items"][1]["status"], "done");
  EXPECT_EQ((*applied)["items"][1]["can_restore"], true);

  // Both open actions answer JSON null on success.
  for (const char* action : {"open_app_settings", "open_developer_settings"}) {
    auto opened = execute(*runtime, std::string(R"({"action":")") + action + R"(","expected":)" + expected + "}");
    ASSERT_TRUE(opened) << action << ": " << opened.error().message;
    EXPECT_EQ(*opened, Json(nullptr));
  }
  // The last adb call is the developer settings intent, which shows each open action reached the
  // phone.
  EXPECT_EQ(fake.call_args().back(),
            shell_args({"am", "start", "--activity-clear-top", "-a", "android.settings.APPLICATION_DEVELOPMENT_SETTINGS"}));
  // Every request released the operation lock, so a new reservation succeeds.
  EXPECT_TRUE(runtime->reserve_operation()) << "every request let go of the lock";
}

// phone_at(33) has no companion package, so every action that needs the app is refused with its
// error unchanged.
TEST(ChecklistRequests, FailuresArriveUnchanged) {
  FakePhone fake(phone_at(33));
  auto runtime = fake.runtime();
  const std::string expected = platform::json::dump(device::to_json(shown(*runtime)));
  // The unknown item is rejected by its id, before any shell command runs.
  fake.clear_calls();
  auto refused =
      execute(*runtime, R"({"action":"setup_item","expected":)" + expected + R"(,"item":"wifi","restore":false})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), diagnostics::AppError::from("未知的设置项"));
  EXPECT_TRUE(fake.calls().empty()) << "refused before any adb call";

  // All four apply and restore combinations stop at the identity check because the package is
  // missing.
  for (const char* item : {"battery", "background"}) {
    for (const char* restore : {"false", "true"}) {
      auto missing = execute(*runtime, R"({"action":"setup_item","expected":)" + expected + R"(,"item":")" + item +
                                           R"(","restore":)" + restore + "}");
      ASSERT_FALSE(missing);
      EXPECT_EQ(missing.error(), diagnostics::AppError::from("未安装 Ombrix+，已停止操作")) << item << restore;
    }
  }
  auto opened = execute(*runtime, R"({"action":"open_developer_settings","expected":)" + expected + "}");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "未安装 Ombrix+，已停止操作");
  // No refused request wrote anything to the phone.
  EXPECT_TRUE(writes_in(fake.call_args()).empty());

  // The report still succeeds, with installed false and the companion items marked missing_app.
  auto report = execute(*runtime, R"({"action":"inspect_setup","serial":"0123456789abcdef"})");
  ASSERT_TRUE(report) << "a missing app is a state of the checklist, not its failure";
  EXPECT_EQ((*report)["installed"], false);
  EXPECT_EQ((*report)["items"][2]["status"], "missing_app");
}

}  // namespace
}  // namespace device::setup
