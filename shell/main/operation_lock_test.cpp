// Device requests, the device poll and the update lock meeting over a slow
// fake phone, all through the command table.
#include <gtest/gtest.h>

#include "shell/main/test_app_handle_test.hpp"
#include "shell/main/update_lock.hpp"
#include "tests/support/fake_phone.hpp"

namespace shell {
namespace {

using nlohmann::json;
using ombrix::test::FakePhone;
using testing::invoke;

TEST(OperationLock, OneRequestRunsTheOthersAreBusyAndThePollGoesOn) {
  FakePhone fake(FakePhone::usb_phone("0123456789abcdef"));
  // Only the first listing is slow: the one the winning request makes.
  fake.update([](json& d) {
    d["overrides"] = json::array({{{"args", {"devices", "-l"}}, {"prefix", true}, {"delay_ms", 2500}, {"times", 1},
                                   {"stdout", "List of devices attached\n0123456789abcdef       device usb:2-1 "
                                              "product:panther model:Pixel_7 device:panther transport_id:1\n"}}});
  });
  std::shared_ptr<device::Runtime> runtime = fake.runtime();
  testing::TestAppHandle app{fake.data_dir()};
  app.state().manage(runtime);
  app.state().manage(std::make_shared<UpdateInstallation>());

  const json devices = {{"request", {{"action", "devices"}}}};
  auto first = invoke(app, "device_action", devices);
  auto second = invoke(app, "device_action", devices);
  // Whichever task lost the race answers first; the winner is still listing.
  auto ready = [](testing::Call& call) {
    return call.answer.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready;
  };
  while (!ready(first) && !ready(second)) {
  }
  auto& loser = ready(first) ? first : second;
  auto& winner = &loser == &first ? second : first;
  auto refused = loser.wait();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value["code"], "busy");

  EXPECT_EQ(invoke(app, "lock_for_update").wait().value["code"], "busy");
  auto poll = invoke(app, "device_action", {{"request", {{"action", "connection_status"}}}}).wait();
  EXPECT_TRUE(poll.ok) << poll.value;

  auto listed = winner.wait();
  ASSERT_TRUE(listed.ok) << listed.value;
  EXPECT_EQ(listed.value.size(), 1u);
  EXPECT_EQ(invoke(app, "lock_for_update").wait().value, nullptr);
  EXPECT_EQ(invoke(app, "unlock_after_update").wait().value, nullptr);

  std::vector<std::string> records;
  for (const auto& r : runtime->diagnostics.entries()) records.push_back(r.operation + " " + r.result + " " + r.code);
  EXPECT_EQ(records, (std::vector<std::string>{"devices error busy", "devices success ok"}));
}

}  // namespace
}  // namespace shell
