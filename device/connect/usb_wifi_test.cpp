/*
 * Tests usb_wifi against a FakePhone described in JSON, checking both the returned value or error
 * and the exact adb argument lists the fake recorded. cabled_phone builds one USB phone that
 * answers on a chosen address after tcpip, and override_of pairs a scripted reply with the
 * argument list it answers. The cases cover a switch over IPv4 and IPv6, every check that must
 * fail before the phone is touched, a different phone answering at the address, and failed
 * attempts whose error keeps only the retryable flag.
 */
#include "device/connect/usb_wifi.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/support/fake_phone.hpp"

namespace device {
namespace {

using ombrix::test::FakePhone;
using ombrix::test::Json;
using Calls = std::vector<std::vector<std::string>>;

constexpr const char* usb = "0123456789abcdef";
constexpr const char* identity = "SER-0123456789abcdef";
constexpr const char* wifi = "192.168.1.5:5555";

// Errors are compared whole, so these texts must match the fallback messages word for word.
const char* const back_on_usb =
    "无线连接未通过同机校验，已请求恢复 USB 模式。请检查 Wi-Fi 地址、同一网络和系统支持情况后重试。";
const char* const usb_unconfirmed =
    "无线连接未完成，且未能确认恢复 USB 模式。请保留数据线，关闭再开启手机 USB 调试后重试。";

// One phone on the cable that listens on `address` after "tcpip 5555".
Json cabled_phone(const std::string& address = wifi) {
  Json description = FakePhone::usb_phone(usb);
  description["phones"][0]["tcpip_address"] = address;
  return description;
}

// The result pairs a scripted reply with the argument list it answers, under "args".
Json override_of(Calls::value_type args, Json reply) {
  reply["args"] = std::move(args);
  return reply;
}

// Counting these lists in call_args shows how often each step of the switch ran.
const Calls::value_type usb_identity{"-s", usb, "shell", "getprop", "ro.serialno"};
const Calls::value_type tcpip{"-s", usb, "tcpip", "5555"};
const Calls::value_type back_to_usb{"-s", usb, "usb"};

TEST(UsbWifi, SwitchesAndProvesItIsTheSamePhone) {
  // The cases are IPv4 as written, IPv6 written long and answered compressed, and an IPv4-mapped
  // address that the loopback check lets through.
  for (const auto& [address, endpoint] :
       {std::pair{"192.168.1.5:5555", "192.168.1.5:5555"}, std::pair{"[fe80:0:0:0:0:0:0:1]:5555", "[fe80::1]:5555"},
        std::pair{"[::ffff:127.0.0.1]:5555", "[::ffff:127.0.0.1]:5555"}}) {
    FakePhone fake(cabled_phone(endpoint));
    auto switched = usb_wifi(*fake.runtime(), usb, address);
    ASSERT_TRUE(switched) << address << ": " << switched.error().message;
    EXPECT_EQ(*switched, endpoint);
    // Six calls in order: the USB listing, the identity over USB, tcpip, connect, a second
    // listing, then the identity read through the endpoint.
    EXPECT_EQ(fake.call_args(), (Calls{{"devices", "-l"},
                                       usb_identity,
                                       tcpip,
                                       {"connect", endpoint},
                                       {"devices", "-l"},
                                       {"-s", endpoint, "shell", "getprop", "ro.serialno"}}))
        << address;
  }
}

// Each case gives the number of adb calls allowed before the error: zero for input checks, one for
// the listing, and two once the identity has been read. No case may reach tcpip.
TEST(UsbWifi, ChecksEverythingBeforeThePhoneChanges) {
  const std::string no_usb = "请先通过 USB 连接手机并允许调试授权";
  const std::string wifi_only = "请填写手机 Wi-Fi 地址，端口固定为 5555";
  const std::string unknown = "无法确认手机身份，停止切换连接方式";
  struct Case {
    std::string why;
    std::string serial;
    std::string address;
    std::function<void(Json&)> change;
    diagnostics::AppError error;
    std::size_t calls;
  };
  const auto keep = [](Json&) {};
  // Returns a change that sets the fake phone's ro.serialno, so the identity cases differ only in
  // that value.
  const auto identity_is = [](std::string value) {
    return [value](Json& d) { d["phones"][0]["properties"]["ro.serialno"] = value; };
  };
  // "host name" fails inside endpoint() before wifi_address runs, so it carries the validation
  // error rather than wifi_only.
  const Case cases[] = {
      {"malformed serial", "bad serial!", wifi, keep,
       diagnostics::AppError("invalid_input", "validation", "设备标识无效，请重新选择设备", false), 0},
      {"host name", usb, "phone.lan:5555", keep,
       diagnostics::AppError("invalid_input", "validation", "请输入有效的 IP:端口；IPv6 使用 [地址]:端口", false), 0},
      {"port 5556", usb, "192.168.1.5:5556", keep, diagnostics::AppError::from(wifi_only), 0},
      {"IPv4 loopback", usb, "127.0.0.1:5555", keep, diagnostics::AppError::from(wifi_only), 0},
      {"loopback net", usb, "127.8.9.10:5555", keep, diagnostics::AppError::from(wifi_only), 0},
      {"IPv6 loopback", usb, "[::1]:5555", keep, diagnostics::AppError::from(wifi_only), 0},
      {"not listed", "OTHER", wifi, keep, diagnostics::AppError::from(no_usb), 1},
      {"unauthorized", usb, wifi, [](Json& d) { d["phones"][0]["state"] = "unauthorized"; },
       diagnostics::AppError::from(no_usb), 1},
      {"listed over Wi-Fi only", wifi, wifi, [](Json& d) { d["phones"][0]["serial"] = wifi; },
       diagnostics::AppError::from(no_usb), 1},
      {"empty identity", usb, wifi, identity_is(""), diagnostics::AppError::from(unknown), 2},
      {"unknown identity", usb, wifi, identity_is("unknown"), diagnostics::AppError::from(unknown), 2},
      {"identity over 64 bytes", usb, wifi, identity_is(std::string(65, 'x')), diagnostics::AppError::from(unknown), 2},
      {"identity unreadable", usb, wifi,
       [](Json& d) {
         // The adb failure of the identity read passes through unchanged, and keeps its own
         // retryable flag of true.
         d["overrides"] = {override_of(usb_identity, {{"stderr", "adb: device offline"}, {"exit", 1}})};
       },
       diagnostics::AppError("offline", "identity", "设备离线，请重新连接", true), 2},
  };
  for (const Case& c : cases) {
    Json description = cabled_phone();
    c.change(description);
    FakePhone fake(description);
    auto switched = usb_wifi(*fake.runtime(), c.serial, c.address);
    ASSERT_FALSE(switched) << c.why;
    EXPECT_EQ(switched.error(), c.error) << c.why;
    EXPECT_EQ(fake.call_args().size(), c.calls) << c.why;
  }
  // The cases above compare whole errors; these two lines also pin the code that AppError::from
  // gives these messages.
  EXPECT_EQ(diagnostics::AppError::from(wifi_only).code, "state_conflict");
  EXPECT_EQ(diagnostics::AppError::from(no_usb).code, "state_conflict");
}

TEST(UsbWifi, AnotherPhoneAtTheAddressSendsThisOneBackToUsb) {
  // The stranger answers at wifi with identity SER-STRANGER, so the identity read through the
  // endpoint does not match and fallback runs.
  Json description = cabled_phone("192.168.1.99:5555");  // this phone listens elsewhere
  Json stranger = FakePhone::wifi_entry(wifi, "SER-STRANGER");
  stranger["listed"] = false;
  description["phones"].push_back(stranger);
  FakePhone fake(description);
  auto switched = usb_wifi(*fake.runtime(), usb, wifi);
  ASSERT_FALSE(switched);
  // The flag false is carried over from the mismatch error, which AppError::from built.
  EXPECT_EQ(switched.error(), diagnostics::AppError("not_connected", "connect", back_on_usb, false));
  // After the mismatch, the identity is read over USB again, and only because it still matches is
  // adb usb sent.
  EXPECT_EQ(fake.call_args(), (Calls{{"devices", "-l"},
                                     usb_identity,
                                     tcpip,
                                     {"connect", wifi},
                                     {"devices", "-l"},
                                     {"-s", wifi, "shell", "getprop", "ro.serialno"},
                                     usb_identity,
                                     back_to_usb}));
}

// Every case fails somewhere in the attempt or the fallback. The error always has the code
// not_connected and one of the two messages, and takes only retryable from the failed attempt.
TEST(UsbWifi, AFailedAttemptKeepsOnlyItsRetryableFlag) {
  struct Case {
    const char* why;
    std::vector<Json> overrides;
    std::string message;
    bool retryable;
    bool asked_for_usb;
  };
  // The tests show that "skip": 1 lets the first USB identity read through and changes the second
  // one, the read back_on_usb makes, so those cases get past tcpip and fail only in the fallback.
  const Case cases[] = {
      {"tcpip timed out", {override_of(tcpip, {{"delay_ms", 10000}})}, back_on_usb, true, true},
      {"tcpip unavailable to this adb",
       {override_of(tcpip, {{"stdout", "error: device still authorizing"}, {"exit", 1}})},
       back_on_usb,
       true,
       true},
      {"cable pulled: the phone no longer answers on USB",
       {override_of({"connect", wifi}, {{"stdout", "failed to connect to '192.168.1.5:5555': No route to host"}}),
        override_of(usb_identity, {{"stderr", "adb: device '0123456789abcdef' not found"}, {"exit", 1}, {"skip", 1}})},
       usb_unconfirmed,
       true,
       false},
      {"another phone took the cable",
       {override_of({"connect", wifi}, {{"stdout", "10.0.0.1: protocol fault"}}),
        override_of(usb_identity, {{"stdout", "SER-OTHER"}, {"skip", 1}})},
       usb_unconfirmed,
       false,
       false},
      {"usb refused",
       {override_of({"connect", wifi}, {{"stdout", "failed to connect to '192.168.1.5:5555'"}}),
        override_of(back_to_usb, {{"stderr", "error: closed"}, {"exit", 1}})},
       usb_unconfirmed,
       true,
       true},
  };
  for (const Case& c : cases) {
    Json description = cabled_phone();
    description["overrides"] = c.overrides;
    FakePhone fake(description);
    auto switched = usb_wifi(*fake.runtime(), usb, wifi);
    ASSERT_FALSE(switched) << c.why;
    EXPECT_EQ(switched.error(), diagnostics::AppError("not_connected", "connect", c.message, c.retryable)) << c.why;
    const auto calls = fake.call_args();
    // adb usb is sent only where the second USB identity read still matched; in the cable-pulled
    // and other-phone cases it is not sent.
    EXPECT_EQ(std::ranges::count(calls, back_to_usb), c.asked_for_usb ? 1 : 0) << c.why;
    // The identity is read over USB exactly twice in every case: once before tcpip and once in
    // back_on_usb.
    EXPECT_EQ(std::ranges::count(calls, usb_identity), 2) << c.why;
  }
}

}  // namespace
}  // namespace device
