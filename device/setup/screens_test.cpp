// Opening the settings screens on the phone.
#include <gtest/gtest.h>

#include "device/setup/screens.hpp"
#include "device/setup/test_companion.hpp"

namespace device::setup {
namespace {

using namespace device::setup::testing;

using Open = diagnostics::Result<void> (*)(Runtime&, const Inspection&);

// Each opener is paired with the exact words its am start must carry.
TEST(Screens, StartTheActivityWithItsExactWords) {
  const std::pair<Open, std::vector<std::string>> cases[] = {
      {open_app_settings,
       {"am", "start", "--activity-clear-top", "-a", "android.settings.APPLICATION_DETAILS_SETTINGS", "-d",
        "package:com.ombrix.plus"}},
      {open_developer_settings,
       {"am", "start", "--activity-clear-top", "-a", "android.settings.APPLICATION_DEVELOPMENT_SETTINGS"}},
  };
  for (const auto& [open, words] : cases) {
    FakePhone fake(companion_phone());
    auto runtime = fake.runtime();
    const Inspection expected = shown(*runtime);
    // Drops the calls made by shown, so only the opener's own calls are counted.
    fake.clear_calls();
    ASSERT_TRUE(open(*runtime, expected));
    const auto calls = fake.call_args();
    ASSERT_EQ(calls.size(), 10u) << "the identity check, then the start";
    EXPECT_EQ(calls.back(), shell_args(words));
    // The three leading words that shell_args adds to every command account for the difference in
    // size.
    EXPECT_EQ(calls.back().size() - 3, words.size());
  }
}

TEST(Screens, RefusedForAnotherPhoneOrWithoutTheApp) {
  for (Open open : {open_app_settings, open_developer_settings}) {
    FakePhone fake(companion_phone());
    auto runtime = fake.runtime();
    Inspection expected = shown(*runtime);
    // A different identity must be refused before anything is started.
    expected.identity = "SER-previous-phone";
    auto result = open(*runtime, expected);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), diagnostics::AppError::from("手机或系统已变化，请重新检测"));

    expected = shown(*runtime);
    // With the package list emptied, the same phone now lacks the companion app.
    fake.update([](Json& d) { phone(d)["packages"] = Json::object(); });
    result = open(*runtime, expected);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), diagnostics::AppError::from("未安装 Ombrix+，已停止操作"));
    // Position 3 is where the command's own first word sits, after the three leading words. No
    // call may start an activity.
    for (const auto& args : fake.call_args()) EXPECT_NE(args[3], "am") << "nothing is started";
  }
}

TEST(Screens, AStartThePhoneRefusesIsAFailure) {
  Json description = companion_phone();
  // Only the app-details action is listed as startable, so the developer-options start is refused
  // by the fake phone.
  phone(description)["activities"] = Json::array({"android.settings.APPLICATION_DETAILS_SETTINGS"});
  FakePhone fake(description);
  auto runtime = fake.runtime();
  const Inspection expected = shown(*runtime);
  EXPECT_TRUE(open_app_settings(*runtime, expected));
  auto refused = open_developer_settings(*runtime, expected);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "adb_failed");
  EXPECT_EQ(refused.error().stage, "configuration_read");
}

}  // namespace
}  // namespace device::setup
