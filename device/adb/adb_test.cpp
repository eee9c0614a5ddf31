// The runner against the fake phone: real child processes, pipes and limits.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "device/adb/adb.hpp"
#include "platform/tasks/tasks.hpp"
#include "tests/support/fake_phone.hpp"

namespace device {
namespace {

using ombrix::test::FakePhone;
using ombrix::test::Json;
using ombrix::test::process_exists;

constexpr const char* serial = "0123456789abcdef";

// Each test gets a fresh fake USB phone and a runtime that points at it.
class Runner : public testing::Test {
 protected:
  // Every call of the test answers from this one rule.
  void answer(Json rule) {
    rule["args"] = Json::array();
    rule["prefix"] = true;
    // Replaces all earlier overrides, so calling answer again inside a loop leaves only the newest
    // rule.
    fake_.update([&](Json& d) { d["overrides"] = Json::array({rule}); });
  }
  // Needs at least one recorded call; `back()` on an empty list is undefined.
  int last_pid() const { return fake_.calls().back().pid; }

  FakePhone fake_{FakePhone::usb_phone(serial)};
  // Members initialise in declaration order, so `fake_` must stay declared above this line.
  std::unique_ptr<Runtime> runtime_ = fake_.runtime();
};

TEST_F(Runner, PassesArgumentsUnchangedAndAnswersTheText) {
  const auto text = shell(*runtime_, serial, {"getprop", "ro.product.model"});
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(*text, "Pixel 7");
  ASSERT_EQ(fake_.calls().size(), 1u);
  // The shell helper puts "-s", the serial and "shell" in front of the given words.
  EXPECT_EQ(fake_.calls()[0].args, (Args{"-s", serial, "shell", "getprop", "ro.product.model"}));
  EXPECT_EQ(fake_.calls()[0].stdin_text, "");  // closed at once, or the fake would still wait
}

TEST_F(Runner, ArgumentsAreNeverSplitOrInterpreted) {
  answer({{"stdout", "ok"}});
  // Spaces, shell metacharacters, quotes and an empty argument must all reach the child as
  // separate, untouched elements.
  const Args args{"connect", "a b; echo $HOME 'q' \"r\"", ""};
  ASSERT_TRUE(adb(*runtime_, args));
  EXPECT_EQ(fake_.calls()[0].args, args);
}

TEST_F(Runner, WritesTheInputWithOneLineFeed) {
  fake_.update([](Json& d) { d["pairing"]["192.168.1.106:37123"] = {{"code", "123456"}, {"guid", "adb-X-1"}}; });
  const auto text = adb(*runtime_, {"pair", "192.168.1.106:37123"}, "123456");
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(*text, "Enter pairing code: Successfully paired to 192.168.1.106:37123 [guid=adb-X-1]");
  EXPECT_EQ(fake_.calls()[0].stdin_text, "123456\n");

  // A wrong code makes the fake refuse the pairing; only the code is checked, because `input` and
  // `pair_failed` share it.
  const auto wrong = adb(*runtime_, {"pair", "192.168.1.106:37123"}, "654321");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().code, "pair_failed");
}

TEST_F(Runner, OutputLimitsAreInclusive) {
  struct Case {
    const char* stream;
    std::size_t bytes;
    bool accepted;
  };
  // Each pair is a limit (2*1024*1024 and 64*1024) and that limit plus one.
  for (const Case c : {Case{"stdout_bytes", 2097152, true}, Case{"stdout_bytes", 2097153, false},
                       Case{"stderr_bytes", 65536, true}, Case{"stderr_bytes", 65537, false}}) {
    answer({{c.stream, c.bytes}, {"delay_ms", 0}});
    const auto result = adb(*runtime_, {"-s", serial, "shell", "cat", "big"});
    SCOPED_TRACE(std::string(c.stream) + " " + std::to_string(c.bytes));
    if (c.accepted) {
      ASSERT_TRUE(result) << result.error().code;
      // Only stdout becomes the returned text, so cases that fill only stderr give an empty
      // answer.
      EXPECT_EQ(result->size(), c.stream == std::string("stdout_bytes") ? c.bytes : 0u);
    } else {
      ASSERT_FALSE(result);
      // The stage is configuration_read because "-s serial shell cat big" falls through adb_stage
      // to its default.
      EXPECT_EQ(result.error(), diagnostics::AppError("output_limit", "configuration_read",
                                                      "ADB 返回内容过多，已停止操作", false));
    }
    // Checked for accepted runs too: the child must be gone whether the run succeeded or was cut
    // off.
    EXPECT_FALSE(process_exists(last_pid()));
  }
}

TEST_F(Runner, ChildThatNeverEndsTimesOutAndIsGone) {
  answer({{"stdout", "partial"}, {"never_exit", true}});
  Timing timing = FakePhone::fast_timing();
  // The child never exits, so only this 300 ms limit can end the run.
  timing.adb_timeout = std::chrono::milliseconds(300);
  const auto runtime = fake_.runtime(timing);
  const auto result = adb(*runtime, {"devices", "-l"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            diagnostics::AppError("adb_timeout", "devices", "操作超时，请检查手机、网络和端口后重试", true));
  EXPECT_FALSE(process_exists(last_pid()));
}

TEST_F(Runner, ProgramThatCannotStartIsMissing) {
  const auto plain = fake_.dir() / "not-executable";
  std::ofstream(plain) << "#!/bin/sh\necho hi\n";
  // Read and write only, with no execute bit, so the spawn must fail.
  std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // A missing file, a file that is not executable and a directory must all read as adb_missing and
  // not be retried.
  for (const auto& path : {fake_.dir() / "absent", plain, fake_.dir()}) {
    Runtime runtime(path, fake_.data_dir(), FakePhone::fast_timing());
    const auto result = adb(runtime, {"devices", "-l"});
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error(), diagnostics::AppError("adb_missing", "devices",
                                                    "无法启动内置 ADB，请重新安装应用或检查文件权限", false));
  }
}

// Both output streams and the way the child ended feed the verdict: "Connection refused" on stdout
// gives network_unreachable, while death by signal 9 or 15 and exit 3 give adb_failed.
TEST_F(Runner, ExitStatusAndSignalCount) {
  struct Case {
    Json rule;
    std::string code;
  };
  const std::vector<Case> cases{
      {{{"stdout", "fine"}, {"stderr", "error: closed\n"}}, "adb_failed"},
      {{{"stderr", "error: closed\n"}, {"stdout", "Connection refused"}}, "network_unreachable"},
      {{{"stdout", "Pixel"}, {"signal", 9}}, "adb_failed"},
      {{{"stdout", "Pixel"}, {"signal", 15}}, "adb_failed"},
      {{{"exit", 3}}, "adb_failed"},
  };
  for (const auto& c : cases) {
    answer(c.rule);
    const auto result = shell(*runtime_, serial, {"getprop", "ro.product.model"});
    ASSERT_FALSE(result) << c.rule.dump();
    EXPECT_EQ(result.error().code, c.code) << c.rule.dump();
    // getprop in the arguments makes the stage identity.
    EXPECT_EQ(result.error().stage, "identity");
  }
}

TEST_F(Runner, PhoneExitStatusReachesTheCaller) {
  const auto unknown = shell(*runtime_, serial, {"frobnicate"});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, "adb_failed");

  // A package that is not installed: pm prints nothing and exits 1, which the
  // runner alone reports as a failure; the raw run shows why.
  const Args path = shell_args(serial, {"pm", "path", "com.ombrix.plus"});
  const auto raw = run_adb(*runtime_, path);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->status.code, 1);
  EXPECT_EQ(raw->out, "");
  // The same bytes that run_adb accepted are turned into a failure here.
  EXPECT_FALSE(classify(path, *raw));
}

// Worked trace: 0x41 is "A", 0xff and 0xfe are not lead bytes and become one U+FFFD each, 0x42 is
// "B", and 0xc3 starts a two-byte sequence that ends early and becomes one more U+FFFD.
TEST_F(Runner, BinaryGarbageIsDecodedWithReplacement) {
  answer({{"stdout_hex", "41 ff fe 42 c3"}});
  const auto text = adb(*runtime_, {"-s", serial, "shell", "cat", "blob"});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "A\xEF\xBF\xBD\xEF\xBF\xBD" "B\xEF\xBF\xBD");
}

// An over-long serial, one containing a space and an empty one are each refused before any child
// is started.
TEST_F(Runner, RefusedSerialStartsNothing) {
  for (const std::string& bad : {std::string(257, 'a'), std::string("a b"), std::string()}) {
    EXPECT_EQ(shell(*runtime_, bad, {"getprop"}).error().code, "invalid_input");
  }
  EXPECT_TRUE(fake_.calls().empty());
  EXPECT_TRUE(shell(*runtime_, std::string(256, 'a'), {"getprop"}).error().code == "adb_failed");  // not listed
}

// An empty list takes adb_stage's `args.empty()` branch and starts the program with no arguments
// at all.
TEST_F(Runner, EmptyArgumentListStartsTheProgramBare) {
  const auto result = adb(*runtime_, {});
  ASSERT_FALSE(result);  // the fake, like adb, prints its usage and exits 1
  EXPECT_EQ(result.error().stage, "configuration_read");
  EXPECT_TRUE(fake_.calls()[0].args.empty());
}

TEST_F(Runner, StoppedTaskKillsItsChild) {
  answer({{"never_exit", true}});
  Timing timing = FakePhone::fast_timing();
  // Long enough that only the cancellation, not the timeout, can end the run within the 10-second
  // wait below.
  timing.adb_timeout = std::chrono::seconds(60);
  const auto runtime = fake_.runtime(timing);
  std::promise<diagnostics::Result<std::string>> done;
  auto answered = done.get_future();
  auto task = platform::tasks::spawn([&] { done.set_value(adb(*runtime, {"devices", "-l"})); });
  while (fake_.calls().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Cancelled only after the fake has recorded the call, so a live child exists to be killed.
  task.cancel();
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto result = answered.get();
  ASSERT_FALSE(result);
  // Cancellation maps to AdbFailure::wait, whose code is adb_failed.
  EXPECT_EQ(result.error().code, "adb_failed");
  EXPECT_FALSE(process_exists(last_pid()));
}

// Six writes run concurrently; each must succeed and the fake must end up holding all six distinct
// keys.
TEST_F(Runner, RunsAtOnceLoseNoWrite) {
  std::vector<std::future<diagnostics::Result<std::string>>> runs;
  for (int i = 0; i < 6; ++i) {
    runs.push_back(std::async(std::launch::async, [&, i] {
      return shell(*runtime_, serial, {"settings", "put", "global", "k" + std::to_string(i), "v"});
    }));
  }
  for (auto& run : runs) ASSERT_TRUE(run.get());
  EXPECT_EQ(fake_.description()["phones"][0]["settings"]["global"].size(), 6u);
  EXPECT_EQ(fake_.calls().size(), 6u);
}

}  // namespace
}  // namespace device
