/*
 * Unit tests for device_action's parts: the word each request kind is logged under, millisecond
 * truncation, and the records record_request and device_action leave. Requests are built from JSON
 * text through strict parsing and read_request, and the Recording fixture's runtime points adb at
 * a path it never creates.
 */
#include "shell/main/device_action.hpp"

#include <gtest/gtest.h>

#include "platform/json/strict.hpp"
#include "shell/main/test_app_handle_test.hpp"

namespace shell {
namespace {

using nlohmann::json;

// Dereferences both results unchecked, so every text passed here must parse and read as a valid
// request.
device::Request request(const std::string& text) { return *device::read_request(*platform::json::parse_strict(text)); }

// Serialized Inspection used as the expected field of the setting and checklist requests below.
std::string inspection() {
  return platform::json::dump(device::to_json(device::Inspection{.serial = "s", .identity = "i", .fingerprint = "f"}));
}

TEST(DeviceAction, NamesEachOperation) {
  const std::pair<std::string, std::optional<std::string_view>> cases[] = {
      {R"({"action":"connection_status"})", std::nullopt},
      {R"({"action":"devices"})", "devices"},
      {R"({"action":"pair","address":"a","code":"1"})", "pair"},
      {R"({"action":"change_setting","expected":)" + inspection() + R"(,"restore":true})", "restore_setting"},
      {R"({"action":"change_setting","expected":)" + inspection() + R"(,"restore":false})", "change_setting"},
      {R"({"action":"setup_item","expected":)" + inspection() + R"(,"item":"system","restore":true})", "setup_item"},
      {R"({"action":"open_developer_settings","expected":)" + inspection() + "}", "open_developer_settings"},
  };
  // change_setting splits on its restore flag, while setup_item keeps its own tag whatever restore
  // says.
  for (const auto& [text, word] : cases) EXPECT_EQ(operation_word(request(text)), word) << text;
}

TEST(DeviceAction, DurationsAreTruncatedToWholeMilliseconds) {
  using std::chrono::nanoseconds;
  // 1,999,600,000 ns is 1999.6 ms and truncates to 1999 rather than rounding; just under a
  // millisecond gives 0, a day plus one nanosecond exactly 86,400,000.
  EXPECT_EQ(whole_milliseconds(nanoseconds(1'999'600'000)), 1999u);
  EXPECT_EQ(whole_milliseconds(nanoseconds(999'999)), 0u);
  EXPECT_EQ(whole_milliseconds(nanoseconds(86'400'000'000'001)), 86'400'000u);
}

class Recording : public ::testing::Test {
 protected:
  ombrix::test::TempDir temp_dir;
  std::filesystem::path dir = temp_dir.path();
  device::Runtime runtime{dir / "no-adb", dir};

  std::vector<std::tuple<std::string, std::string, std::string, std::string, std::uint64_t>> records() {
    std::vector<std::tuple<std::string, std::string, std::string, std::string, std::uint64_t>> out;
    for (const auto& r : runtime.diagnostics.entries()) out.emplace_back(r.operation, r.result, r.code, r.stage, r.duration_ms);
    return out;
  }
};

TEST_F(Recording, APairingWithAFailedConnectionIsRecordedTwice) {
  const auto failure = R"({"code":"offline","message":"m","retryable":true,"stage":"connect"})";
  // The success record plus a connect record carrying the error's code and stage, with duration 0
  // whatever duration was passed.
  record_request(runtime.diagnostics, "pair", json::parse(std::string(R"({"connection_error":)") + failure + "}"), 40);
  EXPECT_EQ(records().size(), 2u);
  EXPECT_EQ(records().back(), std::make_tuple("connect", "error", "offline", "connect", 0));

  // A null value, no key, an error object lacking message and retryable, and an array answer each
  // add only the success record: 2 plus 4 makes 6.
  for (const char* answer : {R"({"connection_error":null})", R"({"connected":true})",
                             R"({"connection_error":{"code":"offline","stage":"connect"}})", R"(["connection_error"])"})
    record_request(runtime.diagnostics, "pair", json::parse(answer), 7);
  EXPECT_EQ(records().size(), 6u) << "only an error value under the key makes a second record";
}

TEST_F(Recording, AFailureIsRecordedWithItsCodeAndStage) {
  // A failed answer is recorded once, with its own code and stage and the full duration.
  record_request(runtime.diagnostics, "usb_wifi",
                 std::unexpected(diagnostics::AppError("adb_timeout", "connect", "m", true)), 20001);
  EXPECT_EQ(records().back(), std::make_tuple("usb_wifi", "error", "adb_timeout", "connect", 20001));
}

TEST_F(Recording, ABusyRequestIsRecordedAndConnectionStatusIsNot) {
  // With the reservation held, the pair request fails busy at stage validation and is recorded,
  // while connection_status is never refused as busy and adds nothing.
  auto held = runtime.reserve_operation();
  ASSERT_TRUE(held);
  auto busy = device_action(runtime, request(R"({"action":"pair","address":"a","code":"1"})"));
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().code, "busy");
  auto status = device_action(runtime, request(R"({"action":"connection_status"})"));
  EXPECT_TRUE(status || status.error().code != "busy");
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(std::get<0>(records()[0]), "pair");
  EXPECT_EQ(std::get<2>(records()[0]), "busy");
  EXPECT_EQ(std::get<3>(records()[0]), "validation");
}

TEST_F(Recording, ChecklistActionsAnswerButLeaveNoRecord) {
  auto answer = device_action(runtime, request(R"({"action":"inspect_setup","serial":"R58N"})"));
  // The checklist action may fail, just not as busy, and the log must stay empty.
  EXPECT_TRUE(answer || answer.error().code != "busy");
  EXPECT_TRUE(records().empty());
}

}  // namespace
}  // namespace shell
