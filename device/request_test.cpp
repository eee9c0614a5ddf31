/*
 * Checks read_request the way the command layer calls it: the text is parsed noting its repeated
 * keys, and both the value and those keys are passed on. A table pairs texts with the tag each
 * should yield, or with an empty tag for a refusal. A second test reads fields back to show that
 * nothing is trimmed, and a third checks the wording of three refusals.
 */
#include "device/request.hpp"

#include <gtest/gtest.h>

#include "platform/json/strict.hpp"

namespace device {
namespace {

using nlohmann::json;

// A complete Inspection serialized through to_json, used wherever an action needs a valid
// `expected` object; its values only need to be well formed.
std::string inspection_text() {
  Inspection inspection{.serial = "192.168.1.5:5555", .identity = "R58N", .fingerprint = "brand/x/y:14/UP1A/1:user/release-keys",
                        .model = "SM-S918B", .android = "14", .sdk = 34, .value = "null", .strategy = "monitor",
                        .target = "false", .backup_status = "none", .capability = "framework_detected",
                        .runtime_status = "configuration_only"};
  return platform::json::dump(to_json(inspection));
}

// As the command layer reads it: the repeated keys of the text go along.
std::expected<Request, std::string> read_text(const std::string& text) {
  // A text that does not parse is refused before read_request sees it.
  auto noted = platform::json::parse_noting_repeats(text);
  if (!noted) return std::unexpected(noted.error());
  return read_request(noted->value, noted->repeated);
}

TEST(RequestReading, AcceptsAndRefusesByTheReadingRules) {
  const std::string expected = inspection_text();
  // The dumped object without its closing brace, plus a `note` whose object repeats `k`: a repeat
  // nested deep inside an action with fields, so archive_backup carrying it is refused.
  const std::string expected_with_repeat = expected.substr(0, expected.size() - 1) + R"(,"note":{"k":1,"k":2}})";
  struct Case {
    std::string text;
    std::string_view tag;  // empty: refused
  };
  // The fieldless devices, connection_status and discover accept extra keys, even repeated ones,
  // unless `action` itself repeats. Actions with fields refuse extras, wrong types, null and
  // missing fields, and `restore` must be sent although the struct defaults it. The array form
  // takes fields by position, so a missing or surplus element fails, even after "discover". "Pair"
  // fails because tags match exactly, while texts such as "  any text  " or "nonsense" pass
  // unchecked.
  const Case cases[] = {
      {R"({"action":"devices","extra":[1,2]})", "devices"},
      {R"({"whatever":null,"action":"connection_status"})", "connection_status"},
      {R"({"action":"devices","x":{"a":1,"a":2}})", "devices"},
      {R"({"x":[{"a":{"b":1,"b":1}}],"action":"discover"})", "discover"},
      {R"({"action":"devices","x":1,"x":2})", "devices"},
      {R"({"action":"pair","address":"a","address":"b","code":"1"})", ""},
      {R"({"action":"devices","action":"devices"})", ""},
      {R"({"action":"archive_backup","expected":)" + expected_with_repeat + "}", ""},
      {R"(["discover"])", "discover"},
      {R"(["discover",1])", ""},
      {R"({"action":"pair","address":"10.0.0.2:37000","code":"123456"})", "pair"},
      {R"({"action":"pair","address":"10.0.0.2:37000","code":123456})", ""},
      {R"({"action":"pair","address":"10.0.0.2:37000"})", ""},
      {R"({"action":"connect","address":"10.0.0.2:5555","extra":1})", ""},
      {R"({"action":"connect","address":null})", ""},
      {R"(["connect","10.0.0.2:5555"])", "connect"},
      {R"(["connect","10.0.0.2:5555","10.0.0.3:5555"])", ""},
      {R"(["connect"])", ""},
      {R"({"address":"10.0.0.2:5555"})", ""},
      {R"({"action":"connect","action":"connect","address":"a"})", ""},
      {R"({"action":"Pair","address":"a","code":"1"})", ""},
      {R"({"action":"reboot"})", ""},
      {R"({"action":7})", ""},
      {R"([])", ""},
      {R"("devices")", ""},
      {R"({"action":"usb_wifi","serial":"","address":"  any text  "})", "usb_wifi"},
      {R"({"action":"inspect_device","serial":"R58N"})", "inspect_device"},
      {R"({"action":"change_setting","expected":)" + expected + R"(,"restore":false})", "change_setting"},
      {R"({"action":"change_setting","expected":)" + expected + "}", ""},
      {R"({"action":"change_setting","expected":)" + expected + R"(,"restore":"true"})", ""},
      {R"({"action":"change_setting","expected":{"serial":"x"},"restore":true})", ""},
      {R"({"action":"archive_backup","expected":)" + expected + "}", "archive_backup"},
      {R"({"action":"inspect_setup","serial":"R58N"})", "inspect_setup"},
      {R"({"action":"setup_item","expected":)" + expected + R"(,"item":"nonsense","restore":true})", "setup_item"},
      {R"({"action":"setup_item","expected":)" + expected + R"(,"item":"battery"})", ""},
      {R"(["setup_item",)" + expected + R"(,"battery",false])", "setup_item"},
      {R"({"action":"open_app_settings","expected":)" + expected + "}", "open_app_settings"},
      {R"({"action":"open_developer_settings","expected":)" + expected + R"(,"x":1})", ""},
  };
  for (const auto& c : cases) {
    auto request = read_text(c.text);
    // An empty tag means the text must be refused; a refusal where a tag was expected reports its
    // error text.
    if (c.tag.empty()) {
      EXPECT_FALSE(request) << c.text;
    } else if (!request) {
      ADD_FAILURE() << c.text << ": " << request.error();
    } else {
      EXPECT_EQ(action_tag(*request), c.tag) << c.text;
    }
  }
}

TEST(RequestReading, KeepsEveryValueAsSent) {
  // Keys in any order; the surrounding spaces and the full-width digit survive, so reading neither
  // trims nor normalizes.
  auto pair = read_text(R"({"code":" 0１2 ","address":"[fe80::1]:5555 ","action":"pair"})");
  ASSERT_TRUE(pair) << pair.error();
  const auto& fields = std::get<Pair>(pair->action);
  EXPECT_EQ(fields.address, "[fe80::1]:5555 ");
  EXPECT_EQ(fields.code, " 0１2 ");

  // Array form of setup_item: tag, then expected, item and restore in that order.
  auto item = read_text(R"(["setup_item",)" + inspection_text() + R"(,"system",true])");
  ASSERT_TRUE(item) << item.error();
  const auto& setup = std::get<SetupItem>(item->action);
  EXPECT_EQ(setup.expected.identity, "R58N");
  EXPECT_EQ(setup.expected.sdk, 34u);
  EXPECT_EQ(setup.item, "system");
  EXPECT_TRUE(setup.restore);
}

TEST(RequestReading, RefusalNamesTheReason) {
  // The unknown-field message lists every key the action accepts, `action` included; for the
  // unknown tag only a fragment of the message is checked.
  EXPECT_EQ(read_text(R"({"action":"connect","address":"a","port":1})").error(),
            "unknown field `port`, expected one of `action`, `address`");
  EXPECT_EQ(read_text(R"({"action":"pair","address":"a"})").error(), "missing field `code`");
  EXPECT_NE(read_text(R"({"action":"pair!"})").error().find("unknown variant \"pair!\""), std::string::npos);
}

}  // namespace
}  // namespace device
