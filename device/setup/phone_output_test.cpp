// Reading the companion settings from the phone tools' own output.
#include <gtest/gtest.h>

#include "device/setup/keys.hpp"
#include "device/setup/phone_output.hpp"

namespace device::setup {
namespace {

// "ok:" and the value, or the error message.
std::string outcome(const diagnostics::Result<std::string>& result) {
  // An error and a success render differently, so one string comparison checks both the outcome
  // and the message.
  return result ? "ok:" + *result : result.error().message;
}

TEST(PhoneOutput, Whitelist) {
  const std::string unreadable = "系统未返回可识别的电池优化名单，请在手机上检查";
  // The CRLF row shows carriage returns are dropped. "" is one empty field, so it is unreadable
  // rather than "false". A two-field line for the package is likewise unreadable.
  const std::pair<const char*, std::string> cases[] = {
      {"system-excidle,com.android.shell,2000\nsystem,com.google.android.gms,10123\nuser,com.ombrix.plus,10234",
       "ok:true"},
      {"system-excidle,com.android.shell,2000\r\nuser,com.ombrix.plus,10234\r\n", "ok:true"},
      {"system,com.google.android.gms,10123\nuser,com.other,10234", "ok:false"},
      {"user,com.example,com.ombrix.plus", "ok:false"},  // only the second field names the package
      {"user, com.ombrix.plus,10234", "ok:false"},       // fields are not trimmed
      {"user,com.ombrix.plus.beta,10235", "ok:false"},
      {"", unreadable},
      {"Can't find service: deviceidle", unreadable},
      {"user,com.ombrix.plus", unreadable},  // two fields are not a whitelist line
  };
  // The output is streamed on failure, so the failing row can be identified.
  for (const auto& [output, want] : cases) EXPECT_EQ(outcome(whitelist_value(output)), want) << output;
}

TEST(PhoneOutput, AppOps) {
  const std::string unreadable = "系统未返回可识别的后台权限，请在手机上检查";
  const std::string invalid = "后台设置恢复值不合法，已停止操作";
  // A "Uid mode:" line does not start with the key, so the later line decides. With two key lines
  // the first wins ("default" over "deny"). Modes are case-sensitive, so "Allow" is invalid.
  const std::pair<const char*, std::string> cases[] = {
      {"RUN_IN_BACKGROUND: allow; time=+2m ago", "ok:allow"},
      {"  RUN_IN_BACKGROUND: ignore ; rejectTime=+1h ago", "ok:ignore"},
      {"Uid mode: RUN_IN_BACKGROUND: deny\nRUN_IN_BACKGROUND: foreground", "ok:foreground"},
      {"RUN_IN_BACKGROUND: default\nRUN_IN_BACKGROUND: deny", "ok:default"},
      {"RUN_IN_BACKGROUND: maybe", invalid},
      {"RUN_IN_BACKGROUND: Allow", invalid},
      {"No operations.\nDefault mode: allow", "ok:allow"},
      {"No operations.\n  Default mode: ignore  ", "ok:ignore"},
      {"No operations.\nDefault mode:  allow", invalid},  // the rest is not trimmed again
      {"Default mode: allow", unreadable},
      {"No operations.", unreadable},
      {"Uid mode: RUN_IN_BACKGROUND: allow", unreadable},
      {"RUN_ANY_IN_BACKGROUND: allow", unreadable},
      {"", unreadable},
  };
  // Every row is read for RUN_IN_BACKGROUND, which is why the RUN_ANY_IN_BACKGROUND row is
  // unreadable. The last check reads that other key.
  for (const auto& [output, want] : cases) {
    EXPECT_EQ(outcome(appop_value(output, "RUN_IN_BACKGROUND")), want) << output;
  }
  EXPECT_EQ(outcome(appop_value("RUN_ANY_IN_BACKGROUND: deny", "RUN_ANY_IN_BACKGROUND")), "ok:deny");
}

// A line must begin with "package:" exactly, since lines are not trimmed. CRLF-separated split
// APKs still count.
TEST(PhoneOutput, PackagePath) {
  EXPECT_TRUE(lists_package("package:/data/app/~~Qx==/com.ombrix.plus-Zw==/base.apk"));
  EXPECT_TRUE(lists_package("package:/a/base.apk\r\npackage:/a/split_config.arm64_v8a.apk"));
  EXPECT_FALSE(lists_package(""));
  EXPECT_FALSE(lists_package(" package:/a/base.apk"));
  EXPECT_FALSE(lists_package("Error: no package"));
}

TEST(CompanionKeys, KeysAndValues) {
  EXPECT_EQ(*keys("battery"), (std::vector<std::string>{"battery"}));
  EXPECT_EQ(*keys("background"), (std::vector<std::string>{"RUN_IN_BACKGROUND", "RUN_ANY_IN_BACKGROUND"}));
  for (const char* id : {"system", "wifi", "Battery", ""}) {
    ASSERT_FALSE(keys(id)) << id;
    // Unknown ids, including a wrong case and the empty id, give a state_conflict error in the
    // validation stage.
    EXPECT_EQ(keys(id).error(), diagnostics::AppError("state_conflict", "validation", "未知的设置项", false));
  }
  EXPECT_EQ(applied_value("battery"), "true");
  EXPECT_EQ(applied_value("RUN_ANY_IN_BACKGROUND"), "allow");

  for (const char* value : {"true", "false"}) EXPECT_TRUE(validate("battery", value)) << value;
  for (const char* value : {"deny", "allow", "ignore", "default", "foreground"}) {
    EXPECT_TRUE(validate("RUN_IN_BACKGROUND", value)) << value;
    EXPECT_TRUE(validate("RUN_ANY_IN_BACKGROUND", value)) << value;
    EXPECT_FALSE(validate("battery", value)) << value;
  }
  // Refused pairs: a wrong case, a value from the other key's set, a leading space, a key outside
  // the three, and empty key and value.
  const std::pair<const char*, const char*> refused[] = {
      {"battery", "maybe"}, {"battery", "TRUE"}, {"RUN_IN_BACKGROUND", "true"}, {"RUN_IN_BACKGROUND", " allow"},
      {"WAKE_LOCK", "allow"}, {"", ""}};
  for (const auto& [key, value] : refused) {
    auto result = validate(key, value);
    ASSERT_FALSE(result) << key << "=" << value;
    EXPECT_EQ(result.error(),
              diagnostics::AppError("state_conflict", "validation", "后台设置恢复值不合法，已停止操作", false));
  }
}

}  // namespace
}  // namespace device::setup
