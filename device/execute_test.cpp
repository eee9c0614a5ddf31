/*
 * Tests the operation lock around Runtime::execute. The fixture's Runtime points at an adb path
 * that does not exist, and the tests check three things: a held lock answers busy for each locked
 * action whatever its fields, connection_status never answers busy, and the lock is free after
 * each request. AbandonedRequest runs a request against a FakePhone whose adb call never exits,
 * cancels the task, and checks that the lock comes back and the child process is gone.
 */
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "device/request.hpp"
#include "device/runtime.hpp"
#include "platform/json/strict.hpp"
#include "platform/tasks/tasks.hpp"
#include "tests/support/fake_phone.hpp"
#include "tests/support/temp_dir.hpp"

namespace device {
namespace {

using nlohmann::json;

class Execute : public ::testing::Test {
 protected:
  // Builds a Request through the same strict parser and reader the program uses, so the test
  // exercises what a real client would send.
  Request request(const char* text) {
    auto read = read_request(*platform::json::parse_strict(text));
    EXPECT_TRUE(read) << text;
    return *read;
  }

  ombrix::test::TempDir temp_dir_;
  std::filesystem::path dir_ = temp_dir_.path();
  // An adb path that does not exist: no test here may reach a phone.
  Runtime runtime{dir_ / "no-adb", dir_};
};

TEST_F(Execute, EveryLockedActionIsBusyWhileTheLockIsHeldWhateverItsFields) {
  auto held = runtime.reserve_operation();
  ASSERT_TRUE(held);
  for (const char* text : {R"({"action":"devices"})", R"({"action":"discover"})",
                           R"({"action":"pair","address":"not an address","code":"x"})",
                           R"({"action":"connect","address":""})",
                           R"({"action":"usb_wifi","serial":"bad serial!","address":"1.2.3.4:5"})",
                           R"({"action":"inspect_device","serial":""})",
                           R"({"action":"inspect_setup","serial":""})"}) {
    auto answer = runtime.execute(request(text));
    ASSERT_FALSE(answer) << text;
    EXPECT_EQ(answer.error(), diagnostics::AppError("busy", "validation",
                                                    "设备操作或更新安装正在进行，请完成后重试", true))
        << text;
  }
}

TEST_F(Execute, ConnectionStatusNeverTakesTheLock) {
  auto held = runtime.reserve_operation();
  ASSERT_TRUE(held);
  auto answer = runtime.execute(request(R"({"action":"connection_status"})"));
  // Without adb the status call may fail, but never with busy.
  EXPECT_TRUE(answer || answer.error().code != "busy");
}

TEST_F(Execute, TheLockIsFreeAgainWhenARequestEnds) {
  for (const char* text : {R"({"action":"devices"})", R"({"action":"connect","address":"bad"})",
                           R"({"action":"connection_status"})"}) {
    auto answer = runtime.execute(request(text));
    EXPECT_TRUE(answer || answer.error().code != "busy") << text;
    // The guard is a temporary released at the end of this statement, so the next text starts with
    // the lock free.
    EXPECT_TRUE(runtime.reserve_operation()) << text;
  }
}

TEST(AbandonedRequest, FreesTheLockAndKillsItsChild) {
  ombrix::test::FakePhone fake{ombrix::test::FakePhone::usb_phone("0123456789abcdef")};
  // With an empty argument list marked as a prefix, this override is meant to catch the request's
  // first adb call and keep it running.
  json never_ends = {{"args", json::array()}, {"prefix", true}, {"never_exit", true}};
  fake.update([&](nlohmann::json& d) { d["overrides"] = json::array({never_ends}); });
  Timing timing = ombrix::test::FakePhone::fast_timing();
  // A sixty-second adb timeout means only the cancel can end the call within the test's ten-second
  // wait.
  timing.adb_timeout = std::chrono::seconds(60);
  const auto runtime = fake.runtime(timing);
  auto devices = read_request(json{{"action", "devices"}});
  ASSERT_TRUE(devices);

  std::promise<void> ended;
  auto task = platform::tasks::spawn([&] {
    (void)runtime->execute(*devices);
    ended.set_value();
  });
  while (fake.calls().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(runtime->reserve_operation());  // the request holds it while adb runs
  task.cancel();

  // The cancel must end execute within ten seconds, far short of the adb timeout.
  ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(runtime->reserve_operation());
  // The pid of the last recorded call shows that the cancelled child was killed rather than left
  // running.
  EXPECT_FALSE(ombrix::test::process_exists(fake.calls().back().pid));
}

}  // namespace
}  // namespace device
