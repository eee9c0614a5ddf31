// The judgement of finished adb runs, on outputs as adb and the phone's tools print them.
#include <gtest/gtest.h>

#include "device/adb/adb.hpp"

namespace device {
namespace {

// One row of the table: the arguments, the raw outputs and exit code of the run, and the expected
// judgement.
struct Case {
  const char* name;
  Args args;
  std::string out;
  std::string err;
  std::optional<int> code;  // empty: killed by SIGKILL
  std::string want;         // the error code, or "ok:" and the text
};

// gtest prints only the row's name when a case fails, not its whole contents.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Shared arguments: a phone property read (stage identity), a connect and a pair.
const Args getprop{"-s", "0123456789abcdef", "shell", "getprop", "ro.product.model"};
const Args connect{"connect", "192.168.1.5:5555"};
const Args pair{"pair", "192.168.1.106:37123"};

class Classify : public testing::TestWithParam<Case> {};

TEST_P(Classify, JudgesByMarkersAndExitStatus) {
  const Case& c = GetParam();
  // The second field is 0 when an exit code is present and 9 when it is missing, matching the
  // comment on Case::code.
  const AdbOutcome outcome{c.out, c.err, {c.code, c.code ? 0 : 9}};
  const auto result = classify(c.args, outcome);
  // "ok:" is three characters long, so substr(3) leaves exactly the expected text.
  if (c.want.starts_with("ok:")) {
    ASSERT_TRUE(result) << result.error().code;
    EXPECT_EQ(*result, c.want.substr(3));
  } else {
    ASSERT_FALSE(result) << *result;
    EXPECT_EQ(result.error().code, c.want);
    EXPECT_EQ(result.error().stage, adb_stage(c.args));
  }
}

// The generator names each test after the Case name, so names must be unique and valid test
// identifiers. The rows show the rules: a devices listing keeps "unauthorized" and "offline" as
// plain text, case is ignored ("Offline Edition"), and "failed" matters only for connect and pair.
// Ideographic and no-break spaces are trimmed, while the case of the text is kept. In the last row
// each invalid sequence becomes one or more replacement characters: the cut-short two-byte
// sequence gives one and the three-byte one gives three.
INSTANTIATE_TEST_SUITE_P(
    Table, Classify,
    testing::Values(
        Case{"ListingShowsUnauthorizedAndOffline", {"devices", "-l"},
             "List of devices attached\nAAA unauthorized usb:1-1 transport_id:1\nBBB offline transport_id:2\n", "", 0,
             "ok:List of devices attached\nAAA unauthorized usb:1-1 transport_id:1\nBBB offline transport_id:2"},
        Case{"PropertyWithCapitalOffline", getprop, "Offline Edition\n", "", 0, "offline"},
        Case{"UnauthorizedInAnyCaseOnStderr", getprop, "", "adb: device UNAUTHORIZED.\n", 1, "unauthorized"},
        Case{"UnauthorizedBeatsOffline", getprop, "offline", "unauthorized", 0, "unauthorized"},
        Case{"EmptyArgumentListIsNotAListing", {}, "unauthorized", "", 0, "unauthorized"},
        Case{"ListingWithErrorStillFails", {"devices", "-l"}, "", "error: protocol fault\n", 0, "adb_failed"},
        Case{"ErrorOnStderrWithExitZero", getprop, "Pixel 7", "error: closed\n", 0, "adb_failed"},
        Case{"ErrorWithRefused", getprop, "connection refused", "error: closed\n", 0, "network_unreachable"},
        Case{"PermissionAndRefusedIsPermission", getprop, "Permission: x; refused", "", 1, "permission_denied"},
        Case{"PermissionWithoutMarkerSucceeds", getprop, "permission list\n", "", 0, "ok:permission list"},
        Case{"PermissionDenied", getprop, "", "/system/bin/sh: x: Permission denied\n", 0, "permission_denied"},
        Case{"SecurityException", getprop, "java.lang.SecurityException: nope", "", 0, "permission_denied"},
        Case{"CannotConnectIsNetwork", {"devices", "-l"}, "", "cannot connect to daemon at tcp:5037\n", 0,
             "network_unreachable"},
        Case{"ConnectRefusedWithExitZero", connect, "failed to connect to '192.168.1.5:5555': Connection refused\n",
             "", 0, "network_unreachable"},
        Case{"ConnectFailedOtherwise", connect, "failed to authenticate to 192.168.1.5:5555\n", "", 0, "adb_failed"},
        Case{"ConnectedTo", connect, "already connected to 192.168.1.5:5555\n", "", 0,
             "ok:already connected to 192.168.1.5:5555"},
        Case{"PairFailedWithExitZero", pair, "Failed: Wrong password or connection was dropped.\n", "", 0,
             "pair_failed"},
        Case{"PairUnknownCommandIsPairFailed", pair, "", "adb: unknown command pair\n", 1, "pair_failed"},
        Case{"FailedElsewhereIsNoMarker", getprop, "failed\n", "", 0, "ok:failed"},
        Case{"ExitStatusAlone", {"-s", "X", "shell", "pm", "path", "com.ombrix.plus"}, "", "", 1, "adb_failed"},
        Case{"DeathBySignal", getprop, "Pixel 7", "", std::nullopt, "adb_failed"},
        Case{"MdnsMissing", {"mdns", "services"}, "", "adb: unknown command mdns\n", 1, "adb_failed"},
        Case{"TextTrimmedOfUnicodeSpaceKeepsCase", getprop, "\xE3\x80\x80 Pixel 7 Pro\xC2\xA0\r\n\t", "", 0,
             "ok:Pixel 7 Pro"},
        Case{"InvalidUtf8Replaced", getprop, "a\xFF" "b\xE2\x82" "c\xED\xA0\x80", "", 0,
             "ok:a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });

// A run that exits 0 with only unmarked noise on standard error answers an empty text.
TEST(Classify, StderrIsNeverTheText) {
  const auto result = classify(getprop, AdbOutcome{"", "noise on stderr\n", {0, 0}});
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "");
}

// Checks the whole AppError: code, stage, user message and the final flag. The offline row gets
// stage identity because getprop is its phone command.
TEST(Classify, FailuresCarryTheTableMessages) {
  const auto offline = classify(getprop, AdbOutcome{"offline", "", {0, 0}});
  EXPECT_EQ(offline.error(), diagnostics::AppError("offline", "identity", "设备离线，请重新连接", true));
  const auto paired = classify(pair, AdbOutcome{"Failed", "", {1, 0}});
  EXPECT_EQ(paired.error(),
            diagnostics::AppError("pair_failed", "pair", "配对失败，请重新打开手机配对页面并输入新配对码", true));
}

struct StageCase {
  Args args;
  const char* stage;
};

// The rows show the order of the rules. A leading devices, mdns, connect or pair decides first,
// and the same words after -s do not. A whitelist change counts as a write only for
// +com.ombrix.plus or -com.ombrix.plus. Command words are matched at any position, even in the
// serial slot, so "-s put shell getprop" is a write. Matching is case-sensitive ("Devices"), and
// an empty list falls back to configuration_read.
TEST(AdbStage, FollowsTheArgumentsInRuleOrder) {
  const std::vector<StageCase> cases{
      {{"devices", "-l"}, "devices"},
      {{"mdns", "services"}, "discovery"},
      {{"connect", "1.2.3.4:5555"}, "connect"},
      {{"pair", "1.2.3.4:5555"}, "pair"},
      {{"-s", "S", "tcpip", "5555"}, "configuration_read"},
      {{"-s", "S", "usb"}, "configuration_read"},
      {{"-s", "S", "shell", "getprop", "ro.serialno"}, "identity"},
      {{"-s", "S", "shell", "dumpsys", "activity", "settings"}, "runtime_probe"},
      {{"-s", "S", "shell", "dumpsys", "deviceidle", "whitelist", "+com.ombrix.plus"}, "configuration_write"},
      {{"-s", "S", "shell", "dumpsys", "deviceidle", "whitelist", "-com.ombrix.plus"}, "configuration_write"},
      {{"-s", "S", "shell", "dumpsys", "deviceidle", "whitelist", "+com.other"}, "runtime_probe"},
      {{"-s", "S", "shell", "settings", "put", "global", "k", "v"}, "configuration_write"},
      {{"-s", "S", "shell", "device_config", "delete", "activity_manager", "k"}, "configuration_write"},
      {{"-s", "S", "shell", "cmd", "appops", "set", "com.ombrix.plus", "RUN_IN_BACKGROUND", "allow"},
       "configuration_write"},
      {{"-s", "S", "shell", "settings", "get", "global", "k"}, "configuration_read"},
      {{"-s", "S", "shell", "pm", "path", "com.ombrix.plus"}, "configuration_read"},
      {{"-s", "S", "shell", "am", "start", "-a", "x"}, "configuration_read"},
      {{}, "configuration_read"},
      {{"-s", "put", "shell", "getprop", "ro.serialno"}, "configuration_write"},
      {{"-s", "getprop", "shell", "dumpsys"}, "identity"},
      {{"-s", "S", "connect"}, "configuration_read"},
      {{"Devices"}, "configuration_read"},
  };
  // The argument list is printed so that a failing row can be told apart from the others.
  for (const auto& c : cases) {
    EXPECT_EQ(adb_stage(c.args), c.stage) << testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace device
