/*
 * Tests connect, pair, pairing_guid and PairResult against FakePhone, a scripted adb whose
 * recorded calls show which commands each function issues and in what order. connect sends one
 * connect and then lists devices up to five times until the endpoint is online. pair sends the
 * code only on standard input, then searches by listing devices and discovering mDNS services,
 * connecting through the service named by the guid once it is found. Bad addresses and codes must
 * be refused before any adb call.
 */
#include "device/connect/connection.hpp"

#include <gtest/gtest.h>

#include "tests/support/fake_phone.hpp"

namespace device {
namespace {

using ombrix::test::FakePhone;
using ombrix::test::Json;
using Calls = std::vector<std::vector<std::string>>;

constexpr const char* pairing_address = "192.168.1.106:37123";
constexpr const char* connect_address = "192.168.1.106:41234";
// The guid the fake reports on a successful pair; a device listed under a name that begins with it
// is taken as the paired phone.
constexpr const char* guid = "adb-28041FDH2000AB-a1B2c3";
constexpr const char* code = "482916";

// The error connect returns when the endpoint never shows online within its polls; pair carries
// the same error in connection_error.
const diagnostics::AppError not_connected("not_connected", "connect",
                                          "已发送连接请求，但设备尚未在线，请刷新或检查调试授权", true);

// A phone that adb lists only once "connect ADDRESS" has reached it, and then
// only after `hidden` more listings.
Json wireless_phone(const std::string& address, int hidden = 0) {
  Json phone = FakePhone::wifi_entry(address, "28041FDH2000AB");
  phone["listed"] = false;
  phone["listed_after"] = hidden;
  return phone;
}

Json connect_service(const std::string& name, const std::string& address) {
  return Json{{"name", name}, {"service", "_adb-tls-connect._tcp"}, {"address", address}};
}

// Describes a pairing port that accepts `code`, what the fake becomes after a successful pair
// (on_success), and a pairing service named by the guid. With with_guid false the fake reports no
// guid, so pair has nothing to match a listed phone or service against.
Json pairing_phone(Json on_success, bool with_guid = true) {
  Json entry{{"code", code}, {"on_success", std::move(on_success)}};
  if (with_guid) entry["guid"] = guid;
  return Json{{"pairing", {{pairing_address, entry}}},
              {"services", {{{"name", guid}, {"service", "_adb-tls-pairing._tcp"}, {"address", pairing_address}}}}};
}

// The code must appear in no argument, and only the pair call may get standard input: the code
// followed by a line feed.
void expect_code_only_on_standard_input(const FakePhone& fake) {
  for (const auto& call : fake.calls()) {
    for (const auto& arg : call.args) EXPECT_EQ(arg.find(code), std::string::npos) << arg;
    EXPECT_EQ(call.stdin_text, call.args.front() == "pair" ? std::string(code) + "\n" : "");
  }
}

// hidden is how many listings pass before the phone appears. With 3, the fourth poll finds it (one
// connect plus four devices calls); with 5, all five polls miss and connect gives not_connected.
TEST(Connect, WaitsForTheEndpointToComeOnline) {
  struct Case {
    const char* why;
    int hidden;
    bool online;
  };
  for (const Case& c : {Case{"listed at the first poll", 0, true}, Case{"listed only at the fourth poll", 3, true},
                        Case{"never listed in five polls", 5, false}}) {
    FakePhone fake(Json{{"phones", {wireless_phone("[fe80::1]:5555", c.hidden)}}});
    // The address is given in a non-canonical IPv6 form; the expected calls show adb receives the
    // canonical [fe80::1]:5555.
    auto connected = connect(*fake.runtime(), "[fe80:0::0001]:5555");
    Calls expected{{"connect", "[fe80::1]:5555"}};
    // Polls stop at the first listing that shows the phone, capped at five: hidden 0 gives 1 poll,
    // hidden 3 gives 4, hidden 5 gives 5.
    for (int poll = 0; poll < std::min(c.hidden + 1, 5); ++poll) expected.push_back({"devices", "-l"});
    EXPECT_EQ(fake.call_args(), expected) << c.why;
    EXPECT_EQ(connected ? std::nullopt : std::optional(connected.error()),
              c.online ? std::nullopt : std::optional(not_connected))
        << c.why;
  }
}

// Each override replaces only the standard output of the connect call, so connect has to judge the
// result from adb's text rather than from its exit status.
TEST(Connect, JudgesAdbsAnswer) {
  const std::string address = "10.0.0.7:5555";
  struct Case {
    const char* why;
    Json reply;
    std::optional<diagnostics::AppError> error;
  };
  const Case cases[] = {
      {"an existing connection", Json{{"stdout", "already connected to 10.0.0.7:5555\n"}}, std::nullopt},
      {"a pairing port", Json{{"stdout", "10.0.0.7:5555: protocol fault\n"}},
       diagnostics::AppError("state_conflict", "validation", "尚未连接，请使用无线调试主页的连接端口", false)},
      {"failed with exit 0", Json{{"stdout", "failed to connect to 10.0.0.7:5555\n"}},
       diagnostics::AppError("adb_failed", "connect", "ADB 操作失败，请重新连接并导出诊断日志", true)},
      {"refused", Json{{"stdout", "failed to connect to '10.0.0.7:5555': Connection refused\n"}},
       diagnostics::AppError("network_unreachable", "connect", "无法连接，请检查网络以及连接端口", true)},
  };
  for (const Case& c : cases) {
    Json reply = c.reply;
    reply["args"] = {"connect", address};
    // The phone is already listed, so any error here comes from how connect reads adb's connect
    // output.
    FakePhone fake(Json{{"phones", {FakePhone::wifi_entry(address, "X")}}, {"overrides", {reply}}});
    auto connected = connect(*fake.runtime(), address);
    EXPECT_EQ(connected ? std::nullopt : std::optional(connected.error()), c.error) << c.why;
  }
}

// A failing devices listing ends polling at once: its error (stage devices) comes back after only
// the connect and one listing.
TEST(Connect, PassesOnAFailedListing) {
  FakePhone fake(
      Json{{"phones", {wireless_phone("10.0.0.7:5555")}}, {"overrides", {{{"args", {"devices", "-l"}}, {"exit", 1}}}}});
  auto connected = connect(*fake.runtime(), "10.0.0.7:5555");
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().stage, "devices");
  EXPECT_EQ(fake.call_args().size(), 2u);
}

// The phone is in the first listing under a name beginning with the guid, so pair returns that
// serial with no mDNS discovery.
TEST(Pair, FindsThePairedPhoneListedUnderItsGuid) {
  const std::string listed = std::string(guid) + "._adb-tls-connect._tcp";
  Json online = FakePhone::wifi_entry(listed, "28041FDH2000AB");
  FakePhone fake(pairing_phone(Json{{"phones", {online}}}));
  auto paired = pair(*fake.runtime(), pairing_address, code);
  ASSERT_TRUE(paired) << paired.error().message;
  EXPECT_EQ(paired->serialize().dump(),
            R"({"candidates":[],"connected":true,"paired":true,"serial":")" + listed + R"("})");
  EXPECT_EQ(fake.call_args(), (Calls{{"pair", pairing_address}, {"devices", "-l"}}));
  expect_code_only_on_standard_input(fake);
}

// The phone is not listed yet. pair discovers services, skips the one under another name and
// connects to the guid's connect address. The result is connected but has no serial, since the
// phone was reached through its service.
TEST(Pair, ConnectsThroughTheServiceNamedByTheGuid) {
  FakePhone fake(pairing_phone(Json{
      {"phones", {wireless_phone(connect_address)}},
      {"services", {connect_service("someone-else", "192.168.1.50:40000"), connect_service(guid, connect_address)}}}));
  auto paired = pair(*fake.runtime(), pairing_address, code);
  ASSERT_TRUE(paired) << paired.error().message;
  EXPECT_EQ(paired->serialize().dump(), R"({"candidates":[],"connected":true,"paired":true})");
  EXPECT_EQ(fake.call_args(), (Calls{{"pair", pairing_address},
                                     {"devices", "-l"},
                                     {"mdns", "services"},
                                     {"connect", connect_address},
                                     {"devices", "-l"}}));
  expect_code_only_on_standard_input(fake);
}

// Without a guid no listed name or service can be matched, so pair only discovers, five times. It
// answers the services from the last round as candidates, with a null connection_error.
TEST(Pair, WithoutAGuidSpendsFiveDiscoveriesAndAnswersTheLastCandidates) {
  FakePhone fake(pairing_phone(
      Json{{"phones", {wireless_phone(connect_address)}}, {"services", {connect_service(guid, connect_address)}}},
      false));
  auto paired = pair(*fake.runtime(), pairing_address, code);
  ASSERT_TRUE(paired) << paired.error().message;
  EXPECT_EQ(paired->serialize(), Json::parse(std::string(R"({"paired":true,"connected":false,"connection_error":null,
      "candidates":[{"address":")") + connect_address +
                                             R"(","kind":"connect","name":")" + guid + R"("}]})"));
  Calls expected{{"pair", pairing_address}};
  for (int attempt = 0; attempt < 5; ++attempt) expected.push_back({"mdns", "services"});
  EXPECT_EQ(fake.call_args(), expected);
}

// listed_after 2 hides the phone for two listings. Each miss is followed by a discovery, and the
// third listing finds it.
TEST(Pair, KeepsSearchingUntilThePhoneIsListed) {
  Json late = FakePhone::wifi_entry(std::string(guid) + ".x", "28041FDH2000AB");
  late["listed_after"] = 2;
  FakePhone fake(pairing_phone(Json{{"phones", {late}}}));
  auto paired = pair(*fake.runtime(), pairing_address, code);
  ASSERT_TRUE(paired) << paired.error().message;
  EXPECT_EQ(paired->serial, std::string(guid) + ".x");
  EXPECT_EQ(fake.call_args(), (Calls{{"pair", pairing_address},
                                     {"devices", "-l"},
                                     {"mdns", "services"},
                                     {"devices", "-l"},
                                     {"mdns", "services"},
                                     {"devices", "-l"}}));
}

// In both cases pair itself succeeds because the pairing took place; the failure of the later
// search goes into connection_error.
TEST(Pair, CarriesTheFailureThatEndedTheSearch) {
  {  // discovery unavailable in the first attempt
    Json description = pairing_phone(Json::object());
    // With discovery unavailable, the search ends at its first discovery failure instead of trying
    // again.
    description["mdns"] = false;
    FakePhone fake(description);
    auto paired = pair(*fake.runtime(), pairing_address, code);
    ASSERT_TRUE(paired) << paired.error().message;
    EXPECT_EQ(paired->serialize(), Json::parse(R"({"paired":true,"connected":false,"candidates":[],
        "connection_error":{"code":"adb_failed","stage":"discovery","retryable":true,
                            "message":"ADB 操作失败，请重新连接并导出诊断日志"}})"));
    EXPECT_EQ(fake.call_args(), (Calls{{"pair", pairing_address}, {"devices", "-l"}, {"mdns", "services"}}));
  }
  {  // the guid's service accepts the connection but the phone never comes online
    // 99 hidden listings outlast connect's polls, so connecting through the guid's service ends in
    // not_connected, and that service is reported as the candidate.
    FakePhone fake(pairing_phone(Json{{"phones", {wireless_phone(connect_address, 99)}},
                                      {"services", {connect_service(guid, connect_address)}}}));
    auto paired = pair(*fake.runtime(), pairing_address, code);
    ASSERT_TRUE(paired) << paired.error().message;
    EXPECT_FALSE(paired->connected);
    EXPECT_EQ(paired->connection_error, not_connected);
    EXPECT_EQ(paired->candidates, (std::vector<Service>{{guid, connect_address, "connect"}}));
  }
}

// Both cases stop after the pair call. A rejected code gives retryable pair_failed. Output without
// the success line gives non-retryable state_conflict, even though the call did not fail.
TEST(Pair, RefusesWhatAdbDidNotConfirm) {
  struct Case {
    const char* why;
    Json description;
    diagnostics::AppError error;
  };
  const Case cases[] = {
      {"a wrong code", pairing_phone(Json::object()),
       diagnostics::AppError("pair_failed", "pair", "配对失败，请重新打开手机配对页面并输入新配对码", true)},
      {"no success line",
       Json{{"overrides", {{{"args", {"pair", pairing_address}}, {"stdout", "Enter pairing code: "}}}}},
       diagnostics::AppError("state_conflict", "validation", "未确认配对成功，请重新打开手机配对页面后重试", false)},
  };
  for (const Case& c : cases) {
    FakePhone fake(c.description);
    auto paired = pair(*fake.runtime(), pairing_address, "000000");
    ASSERT_FALSE(paired) << c.why;
    EXPECT_EQ(paired.error(), c.error) << c.why;
    EXPECT_EQ(fake.call_args(), (Calls{{"pair", pairing_address}})) << c.why;
  }
}

// adb 34's server ends when nothing listens at the pairing port: the next call
// starts a new server, saying so on standard error, and the phones it held over
// Wi-Fi have to be connected again.
TEST(Pair, ToAClosedPortFailsAndTheNextRequestsWork) {
  FakePhone fake(Json{{"phones", {FakePhone::wifi_entry(connect_address, "28041FDH2000AB")}}});
  auto runtime = fake.runtime();
  auto paired = pair(*runtime, "127.0.0.1:1", code);
  ASSERT_FALSE(paired);
  EXPECT_EQ(paired.error(),
            diagnostics::AppError("pair_failed", "pair", "配对失败，请重新打开手机配对页面并输入新配对码", true));
  auto listed = devices(*runtime);
  ASSERT_TRUE(listed) << listed.error().message;
  EXPECT_TRUE(listed->empty());
  auto connected = connect(*runtime, connect_address);
  EXPECT_TRUE(connected) << connected.error().message;
}

// One runtime serves every case. Addresses with bad syntax and addresses that parse but cannot be
// used get different messages, and each address is checked through both connect and pair.
TEST(BadInput, IsRefusedBeforeAdbRuns) {
  const std::string malformed = "请输入有效的 IP:端口；IPv6 使用 [地址]:端口";
  const std::string unusable = "连接地址或端口无效";
  const std::pair<std::string, std::string> addresses[] = {
      {"localhost:5555", malformed},
      {"phone.lan:5555", malformed},
      {" 10.0.0.7:5555", malformed},
      {"10.0.0.7:5555\n", malformed},
      {"10.0.0.7", malformed},
      {"fe80::1:5555", malformed},
      {"[fe80::1::2]:5555", malformed},
      {"[fe80::1]", malformed},
      {"[fe80::1%eth0]:5555", malformed},
      {"10.0.0.7:65536", malformed},
      {"", malformed},
      {"10.0.0.7:0", unusable},
      {"0.0.0.0:5555", unusable},
      {"[::]:5555", unusable},
      {"224.0.0.251:5353", unusable},
      {"239.255.255.255:1", unusable},
      {"[ff02::fb]:5353", unusable},
  };
  FakePhone fake;
  auto runtime = fake.runtime();
  for (const auto& [address, message] : addresses) {
    const auto expected = diagnostics::AppError("invalid_input", "validation", message, false);
    auto connected = connect(*runtime, address);
    EXPECT_EQ(connected ? std::nullopt : std::optional(connected.error()), expected) << address;
    auto paired = pair(*runtime, address, "12345");  // the address is judged before the code
    EXPECT_EQ(paired ? std::nullopt : std::optional(paired.error()), expected) << address;
  }
  const auto bad_code = diagnostics::AppError("invalid_input", "validation", "请输入六位数字配对码", false);
  // The code must be exactly six ASCII digits. Too few, too many, spaces, letters and strings made
  // of multi-byte characters are all refused.
  for (const char* code : {"", "12345", "1234567", "12 456", "123456 ", "12345a",
                           "\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93"
                           "\xef\xbc\x94\xef\xbc\x95\xef\xbc\x96",
                           "１２３４５6"}) {
    auto paired = pair(*runtime, pairing_address, code);
    EXPECT_EQ(paired ? std::nullopt : std::optional(paired.error()), bad_code) << code;
  }
  // None of the inputs above reached adb.
  EXPECT_TRUE(fake.calls().empty());
}

// Per these cases, the guid is the text after the first marker, ending at a following ] or [ or at
// the end of the output. An empty guid still counts as a value; output without the marker gives
// nullopt.
TEST(PairingGuid, IsTheTextAfterTheMarker) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Enter pairing code: Successfully paired to 1.2.3.4:5 [guid=adb-X-y]", "adb-X-y"},
      {"Successfully paired to 1.2.3.4:5 [guid=adb-X-y] more]", "adb-X-y"},
      {"Successfully paired [guid=open", "open"},
      {"Successfully paired [guid=one[guid=two", "one"},
      {"Successfully paired [guid=]", ""},
      {"Successfully paired to 1.2.3.4:5", std::nullopt},
  };
  for (const auto& [output, guid] : cases) EXPECT_EQ(pairing_guid(output), guid) << output;
}

// A connected result writes serial only when it is set and has no connection_error. An unconnected
// result writes connection_error. Every form has paired true and a candidates array.
TEST(PairResult, WritesEachFormWithItsOwnKeys) {
  EXPECT_EQ((PairResult{.connected = true, .serial = "s"}).serialize().dump(),
            R"({"candidates":[],"connected":true,"paired":true,"serial":"s"})");
  EXPECT_EQ((PairResult{.connected = true}).serialize().dump(), R"({"candidates":[],"connected":true,"paired":true})");
  const PairResult failed{.candidates = {{"n", "1.2.3.4:5", "connect"}},
                          .connection_error = diagnostics::AppError("c", "connect", "m", true)};
  EXPECT_EQ(failed.serialize().dump(),
            R"({"candidates":[{"address":"1.2.3.4:5","kind":"connect","name":"n"}],)"
            R"("connected":false,"connection_error":{"code":"c","message":"m","retryable":true,"stage":"connect"},)"
            R"("paired":true})");
}

}  // namespace
}  // namespace device
