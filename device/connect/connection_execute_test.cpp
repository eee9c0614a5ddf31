// Finding and connecting phones as the page asks for it: one request at a time
// through the dispatcher, over the fake phone.
#include <gtest/gtest.h>

#include "device/request.hpp"
#include "platform/json/strict.hpp"
#include "tests/support/fake_phone.hpp"

namespace device {
namespace {

using ombrix::test::FakePhone;
using ombrix::test::Json;

Json description() {
  Json d = FakePhone::usb_phone("0123456789abcdef");
  d["phones"][0]["tcpip_address"] = "192.168.1.5:5555";
  Json wireless = FakePhone::wifi_entry("192.168.1.106:41234", "SER-W");
  wireless["listed"] = false;
  d["phones"].push_back(wireless);
  d["services"] = {{{"name", "adb-W-1"}, {"service", "_adb-tls-pairing._tcp"}, {"address", "192.168.1.106:37123"}},
                   {{"name", "adb-W-1"}, {"service", "_adb-tls-connect._tcp"}, {"address", "192.168.1.106:41234"}}};
  d["pairing"] = {{"192.168.1.106:37123", {{"code", "123456"}, {"guid", "adb-W-1"}}}};
  return d;
}

// Strict-parses the text, reads it as a request and runs it, recording a failure at either step
// together with the text. A failed run yields an empty Json, so the caller's comparison fails
// instead of dereferencing an error.
Json answer(Runtime& runtime, const char* text) {
  auto request = read_request(*platform::json::parse_strict(text));
  EXPECT_TRUE(request) << text;
  auto answered = runtime.execute(*request);
  EXPECT_TRUE(answered) << text << ": " << answered.error().message;
  return answered ? *answered : Json();
}

TEST(ConnectionRequests, AnswerThroughTheDispatcher) {
  FakePhone fake(description());
  auto runtime = fake.runtime();
  const Json usb_phone{
      {"model", "Pixel 7"}, {"serial", "0123456789abcdef"}, {"status", "device"}, {"transport", "usb"}};
  EXPECT_EQ(answer(*runtime, R"({"action":"connection_status"})"), Json::array({usb_phone}));
  // An unknown extra field does not change the answer: devices lists the same phone as
  // connection_status.
  EXPECT_EQ(answer(*runtime, R"({"action":"devices","extra":1})"), Json::array({usb_phone}));
  EXPECT_EQ(answer(*runtime, R"(["discover"])").dump(),
            R"([{"address":"192.168.1.106:37123","kind":"pairing","name":"adb-W-1"},)"
            R"({"address":"192.168.1.106:41234","kind":"connect","name":"adb-W-1"}])");
  // The guid adb-W-1 names the connect service, so pair reaches the phone through that service and
  // answers without a serial.
  EXPECT_EQ(answer(*runtime, R"({"action":"pair","address":"192.168.1.106:37123","code":"123456"})").dump(),
            R"({"candidates":[],"connected":true,"paired":true})");
  EXPECT_EQ(answer(*runtime, R"({"action":"connect","address":"192.168.1.106:41234"})"), Json(nullptr));
  EXPECT_EQ(answer(*runtime, R"({"action":"usb_wifi","serial":"0123456789abcdef","address":"192.168.1.5:5555"})"),
            Json("192.168.1.5:5555"));
  std::vector<std::string> serials;
  for (const auto& entry : answer(*runtime, R"({"action":"devices"})")) serials.push_back(entry["serial"]);
  // By this point connect and usb_wifi have both run, so the wireless endpoint and the USB phone's
  // tcpip address each appear beside the USB serial.
  EXPECT_EQ(serials, (std::vector<std::string>{"0123456789abcdef", "192.168.1.106:41234", "192.168.1.5:5555"}))
      << "one phone on the cable and over Wi-Fi is listed once per transport";
  EXPECT_TRUE(runtime->reserve_operation()) << "every request let go of the lock";
}

// Every request below is valid JSON, but its address fails validation. Each must give the same
// invalid-address error.
TEST(ConnectionRequests, PassOnTheWorksErrorUnchanged) {
  FakePhone fake(description());
  auto runtime = fake.runtime();
  // A NUL cuts a C string short: each of these would otherwise reach adb as
  // the address before it.
  for (const char* text : {R"({"action":"pair","address":"x","code":"123456"})",
                           R"({"action":"pair","address":"192.168.1.106\u0000:37123","code":"123456"})",
                           R"({"action":"connect","address":"[fe80::1\u0000zz]:41234"})",
                           R"({"action":"usb_wifi","serial":"0123456789abcdef","address":"192.168.1.5\u0000zz:5555"})"}) {
    auto request = read_request(*platform::json::parse_strict(text));
    ASSERT_TRUE(request) << text;
    auto answered = runtime->execute(*request);
    ASSERT_FALSE(answered) << text;
    EXPECT_EQ(answered.error(), diagnostics::AppError::from("请输入有效的 IP:端口；IPv6 使用 [地址]:端口")) << text;
  }
  // No request reached adb: each address was refused while it was being validated.
  EXPECT_TRUE(fake.calls().empty());
}

}  // namespace
}  // namespace device
