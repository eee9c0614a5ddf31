// The checklist requests through the page's device command on the fake
// phone: they answer as usual and leave no diagnostics record.
#include <gtest/gtest.h>

#include "platform/json/strict.hpp"
#include "shell/main/device_action.hpp"
#include "tests/support/fake_phone.hpp"

namespace shell {
namespace {

using ombrix::test::FakePhone;
using ombrix::test::Json;

// Both the strict parse and the request read are dereferenced, so every text passed here must be a
// well-formed request.
diagnostics::Result<Json> act(device::Runtime& runtime, const std::string& text) {
  return device_action(runtime, *device::read_request(*platform::json::parse_strict(text)));
}

TEST(ChecklistActions, AnswerWithoutADiagnosticsRecord) {
  Json description = FakePhone::usb_phone("0123456789abcdef", 33);
  description["phones"][0]["packages"]["com.ombrix.plus"] = {{"uid", 10234}};
  FakePhone fake(description);
  auto runtime = fake.runtime();

  auto report = act(*runtime, R"({"action":"inspect_setup","serial":"0123456789abcdef"})");
  ASSERT_TRUE(report) << report.error().message;
  // The inspection from the first answer is sent back as expected in each later checklist request.
  const std::string expected = platform::json::dump((*report)["inspection"]);
  const std::string head = R"({"action":"setup_item","expected":)" + expected;
  EXPECT_TRUE(act(*runtime, head + R"(,"item":"battery","restore":false})"));
  // Only the answer is tested on this line; the absence of a record is checked once all four
  // requests have run.
  EXPECT_FALSE(act(*runtime, head + R"(,"item":"wifi","restore":false})")) << "a failure is not recorded either";
  EXPECT_TRUE(act(*runtime, R"({"action":"open_app_settings","expected":)" + expected + "}"));
  EXPECT_TRUE(act(*runtime, R"({"action":"open_developer_settings","expected":)" + expected + "}"));

  EXPECT_TRUE(runtime->diagnostics.entries().empty());
  // While no request records anything, not even the log file is created.
  EXPECT_FALSE(std::filesystem::exists(runtime->diagnostics.path()));

  // The same runtime and serial are used, so the one new record comes from inspect_device alone.
  ASSERT_TRUE(act(*runtime, R"({"action":"inspect_device","serial":"0123456789abcdef"})"));
  EXPECT_EQ(runtime->diagnostics.entries().size(), 1u) << "other requests are recorded as before";
}

}  // namespace
}  // namespace shell
