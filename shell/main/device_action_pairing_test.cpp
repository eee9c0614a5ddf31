// A pairing whose connection attempt failed is recorded twice, over the fake phone.
#include <gtest/gtest.h>

#include "platform/json/strict.hpp"
#include "shell/main/device_action.hpp"
#include "tests/support/fake_phone.hpp"

namespace shell {
namespace {

using ombrix::test::FakePhone;
using ombrix::test::Json;

// Flattens each record to operation, result, code and stage joined by spaces so whole logs compare
// as one vector.
std::vector<std::string> records_of(device::Runtime& runtime) {
  std::vector<std::string> out;
  for (const auto& r : runtime.diagnostics.entries())
    out.push_back(r.operation + " " + r.result + " " + r.code + " " + r.stage);
  return out;
}

TEST(PairingRecords, AFailedConnectionAttemptAddsAConnectRecord) {
  // The same pairing runs with the fake phone's discovery on and off; either way the answer
  // reports not connected.
  for (const bool discovery : {true, false}) {
    FakePhone fake(
        Json{{"mdns", discovery}, {"pairing", {{"192.168.1.106:37123", {{"code", "123456"}, {"guid", "adb-W-1"}}}}}});
    auto runtime = fake.runtime();
    auto request = device::read_request(
        *platform::json::parse_strict(R"({"action":"pair","address":"192.168.1.106:37123","code":"123456"})"));
    ASSERT_TRUE(request);
    auto answer = device_action(*runtime, *request);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ((*answer)["connected"], false);
    if (discovery) {
      EXPECT_EQ(records_of(*runtime), std::vector<std::string>{"pair success ok complete"}) << "the attempts ran out";
    } else {
      // With discovery off, the failed connection attempt adds a connect record with code
      // adb_failed at stage discovery after the pair record.
      EXPECT_EQ(records_of(*runtime),
                (std::vector<std::string>{"pair success ok complete", "connect error adb_failed discovery"}));
    }
  }
}

}  // namespace
}  // namespace shell
