// The installed check on what a real package manager answers: a path, or for
// a missing package no output and exit status 1.
#include <gtest/gtest.h>

#include <functional>

#include "device/setup/test_companion.hpp"

namespace device::setup {
namespace {

using namespace device::setup::testing;

// This is the argument list the installed check runs through the shell; override_shell matches
// replies on it.
const std::vector<std::string> pm_path{"pm", "path", "com.ombrix.plus"};

// Normal path: exactly one pm path call, and true when a package line is listed.
TEST(Installed, ReadsThePackageManager) {
  FakePhone fake(companion_phone());
  auto runtime = fake.runtime();
  EXPECT_EQ(installed(*runtime, serial), true);
  EXPECT_EQ(fake.call_args(), (std::vector<std::vector<std::string>>{shell_args(pm_path)}));

  fake.update([](Json& d) { phone(d)["packages"].erase("com.ombrix.plus"); });
  // A removed package answers with no output and status 1, which says_not_installed reads as
  // false.
  EXPECT_EQ(installed(*runtime, serial), false) << "no output and exit status 1 mean not installed";

  // Without shell_v2 the status is 0, so says_not_installed does not match. classify accepts the
  // empty text, and lists_package finds no "package:" line, so the result is still false.
  fake.update([](Json& d) { phone(d)["shell_v2"] = false; });
  EXPECT_EQ(installed(*runtime, serial), false) << "an old phone ends every command with status 0";
}

// Any answer other than silence with status 1 goes through classify. Text with status 0 is
// searched for a package line; errors keep the runner's code and the configuration_read stage.
TEST(Installed, OtherAnswersOfThePackageManagerStayWhatTheRunnerSays) {
  struct Case {
    const char* name;
    Json reply;
    std::string want;  // "true", "false" or the error code
  };
  // OtherLinesOnly has status 0 and no "package:" line, so it reads false. OutputWithStatusOne
  // shows that a package line does not count once the status is 1 and there is output.
  const Case cases[] = {
      {"OtherLinesOnly", {{"stdout", "Error-free banner\n"}}, "false"},
      {"SplitApks", {{"stdout", "package:/data/app/a/base.apk\npackage:/data/app/a/split.apk\n"}}, "true"},
      {"PermissionDenied", {{"stderr", "/system/bin/sh: pm: Permission denied\n"}, {"exit", 1}}, "permission_denied"},
      {"Exception", {{"stderr", "java.lang.IllegalStateException: package service down\n"}, {"exit", 1}}, "adb_failed"},
      {"SecurityException", {{"stderr", "java.lang.SecurityException: shell\n"}, {"exit", 1}}, "permission_denied"},
      {"ErrorMarker", {{"stderr", "error: closed\n"}, {"exit", 1}}, "adb_failed"},
      {"Unauthorized", {{"stderr", "adb: device unauthorized.\n"}, {"exit", 1}}, "unauthorized"},
      {"Offline", {{"stderr", "adb: device offline\n"}, {"exit", 1}}, "offline"},
      {"Refused", {{"stderr", "connection refused\n"}, {"exit", 1}}, "network_unreachable"},
      {"OutputWithStatusOne", {{"stdout", "package:/data/app/a/base.apk\n"}, {"exit", 1}}, "adb_failed"},
      {"StatusTwo", {{"exit", 2}}, "adb_failed"},
      {"UnknownCommand", {{"stderr", "/system/bin/sh: pm: inaccessible or not found\n"}, {"exit", 127}}, "adb_failed"},
      {"KilledBySignal", {{"signal", 9}}, "adb_failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePhone fake(companion_phone());
    override_shell(fake, pm_path, c.reply);
    auto runtime = fake.runtime();
    auto result = installed(*runtime, serial);
    // "true" and "false" are results; any other want is an error code.
    if (c.want == "true" || c.want == "false") {
      ASSERT_TRUE(result) << result.error().code;
      EXPECT_EQ(*result, c.want == "true");
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().code, c.want);
      // Every failure of the installed check carries the configuration_read stage.
      EXPECT_EQ(result.error().stage, "configuration_read");
    }
  }
}

// Newer adb ends with status 1 when the phone went away, just as the package
// manager does for a missing package: only silence means "not installed".
TEST(Installed, IsNotInstalledOnlyWhenBothOutputsAreSilent) {
  // Each case edits the phone description before the phone is built.
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string want;  // "false" or the error code
  };
  const auto no_app = [](Json& d) { phone(d)["packages"].erase("com.ombrix.plus"); };
  // In the silence case the result stays false, because silent_but_for_server_notices ignores
  // adb's server-start lines on stderr.
  const auto server_started = [](Json& d) { d["daemon_notice"] = true; };
  // An unlisted phone answers pm path with text and status 1, which is not silence and so is not
  // "not installed".
  const auto gone = [](Json& d) { phone(d)["listed"] = false; };
  // Builds a change that answers pm path with the given stderr and status 1.
  const auto answers = [](const char* err) {
    return [err](Json& d) {
      d["overrides"] = {{{"args", shell_args(pm_path)}, {"stderr", err}, {"exit", 1}}};
    };
  };
  // Applies two changes in order through the comma operator.
  const auto both = [](auto first, auto second) {
    return [=](Json& d) { first(d), second(d); };
  };
  const Case cases[] = {
      {"Silence", no_app, "false"},
      {"SilenceAfterAdbStartedItsServer", both(no_app, server_started), "false"},
      {"DeviceNotFound", gone, "adb_failed"},
      {"DeviceNotFoundAfterAdbStartedItsServer", both(gone, server_started), "adb_failed"},
      {"NoDevices", answers("adb: no devices/emulators found\n"), "adb_failed"},
      {"PackageServiceBroken", answers("cmd: Failure calling service package: Broken pipe (32)\n"), "adb_failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json description = companion_phone();
    c.change(description);
    FakePhone fake(description);
    auto result = installed(*fake.runtime(), serial);
    if (c.want == "false") {
      ASSERT_TRUE(result) << result.error().code;
      EXPECT_FALSE(*result);
    } else {
      ASSERT_FALSE(result);
      // The full error is compared: code, stage, message and the final flag.
      EXPECT_EQ(result.error(), diagnostics::AppError(c.want, "configuration_read",
                                                      "ADB 操作失败，请重新连接并导出诊断日志", true));
    }
  }
}

// valid_serial runs before run_adb, so a bad serial makes no adb call at all.
TEST(Installed, ChecksTheSerialBeforeRunningAnything) {
  FakePhone fake(companion_phone());
  auto runtime = fake.runtime();
  auto result = installed(*runtime, "bad serial");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "设备标识无效，请重新选择设备");
  EXPECT_TRUE(fake.calls().empty());
}

}  // namespace
}  // namespace device::setup
