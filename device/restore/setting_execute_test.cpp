// The setting's requests as the dispatcher answers them: each answer is the
// inspection's JSON form, sent back whole as the next request's `expected`.
#include <gtest/gtest.h>

#include "device/restore/backup.hpp"
#include "device/request.hpp"
#include "device/test_phone.hpp"
#include "platform/json/strict.hpp"

namespace device {
namespace {

using namespace device::testing;

// Goes from raw text through strict parsing and read_request to execute, the path a caller's
// request takes.
diagnostics::Result<nlohmann::json> send(Runtime& runtime, const std::string& text) {
  auto request = read_request(*platform::json::parse_strict(text));
  EXPECT_TRUE(request) << request.error();
  return runtime.execute(*request);
}

// One phone at sdk 33 holding "true" is set to "false" and restored, then an interrupted save is
// faked and archived.
TEST(SettingRequests, InspectChangeRestoreAndArchiveThroughTheDispatcher) {
  FakePhone fake(phone_at(33, "true"));
  auto runtime = fake.runtime();
  auto inspected = send(*runtime, R"({"action":"inspect_device","serial":"0123456789abcdef"})");
  ASSERT_TRUE(inspected);
  EXPECT_EQ(inspected->begin().key(), "android");
  EXPECT_EQ((*inspected)["value"], "true");

  // The previous answer is dumped whole as `expected`, and `rest` closes the object with the
  // restore flag.
  const auto with = [](const nlohmann::json& expected, const char* rest) {
    return R"({"action":"change_setting","expected":)" + platform::json::dump(expected) + rest;
  };
  auto applied = send(*runtime, with(*inspected, R"(,"restore":false})"));
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_EQ((*applied)["value"], "false");
  EXPECT_EQ((*applied)["can_restore"], true);
  auto restored = send(*runtime, with(*applied, R"(,"restore":true})"));
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ((*restored)["value"], "true");
  // The restore consumes the record, so the next status is "none".
  EXPECT_EQ((*restored)["backup_status"], "none");

  // An empty pending file where no record exists makes the next inspection report "incomplete".
  put_file(pending_path(backup_path(*runtime, identity)), "");
  auto incomplete = send(*runtime, R"({"action":"inspect_device","serial":"0123456789abcdef"})");
  ASSERT_TRUE(incomplete);
  auto archived = send(*runtime, R"({"action":"archive_backup","expected":)" + platform::json::dump(*incomplete) + "}");
  ASSERT_TRUE(archived) << archived.error().message;
  EXPECT_EQ((*archived)["backup_status"], "none");
  // After archiving, there is no record to restore from, and the dispatcher's refusal comes back
  // as the error.
  EXPECT_EQ(send(*runtime, with(*archived, R"(,"restore":true})")).error().message, "此电脑没有该设备的恢复记录");
}

}  // namespace
}  // namespace device
