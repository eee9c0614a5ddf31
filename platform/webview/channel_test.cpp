/*
 * Checks parse_call on well-formed calls, on which repeated keys reach the command and which
 * refuse the call, on the error prefix of each malformed call and on deep nesting. Also checks
 * answer_text's envelope.
 */
#include "platform/webview/channel.hpp"

#include <gtest/gtest.h>

namespace {

using platform::webview::parse_call;

TEST(Channel, ReadsACall) {
  auto call = parse_call(R"({"cmd":"system_locale","args":{"a":[1,2]}})");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->command, "system_locale");
  EXPECT_EQ(call->args.dump(), R"({"a":[1,2]})");

  // A call without args gets an empty object.
  auto bare = parse_call(R"({"cmd":"x"})");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->args.is_object());
}

// Whether a repeat inside an argument matters is its reader's decision.
TEST(Channel, HandsRepeatsInsideArgumentsToTheCommand) {
  // The repeat of "a" sits two levels inside args, so the call passes and records the repeat under
  // request, then x.
  auto call = parse_call(R"({"cmd":"device_action","args":{"request":{"action":"devices","x":{"a":1,"a":2}}}})");
  ASSERT_TRUE(call) << call.error();
  EXPECT_TRUE(call->repeated.inside("request").inside("x").here().has_key("a"));
  EXPECT_TRUE(call->repeated.here().empty());
  EXPECT_TRUE(parse_call(R"({"cmd":"x","args":{"a":1}})")->repeated.empty());
}

TEST(Channel, RefusesWhatIsNotACall) {
  struct Case {
    const char* text;
    const char* starts;
  };
  // Only the start of each error is fixed, so the details after the prefix may change.
  for (auto [text, starts] : std::initializer_list<Case>{
           {R"({"cmd":"x","args":[1]})", "invalid arguments for command x"},
           {R"({"cmd":"x","args":null})", "invalid arguments for command x"},
           {R"({"cmd":"x","args":"{}"})", "invalid arguments for command x"},
           {R"({"cmd":"x","args":{"a":1,"a":2}})", "unreadable command call: duplicate field `a`"},
           {R"({"cmd":"x","cmd":"x","args":{}})", "unreadable command call: duplicate field `cmd`"},
           {R"({"cmd":7,"args":{}})", "unreadable command call"},
           {R"([1])", "unreadable command call"},
           {R"({"cmd":"x"} trailing)", "unreadable command call"},
       }) {
    auto call = parse_call(text);
    ASSERT_FALSE(call) << text;
    EXPECT_TRUE(call.error().starts_with(starts)) << text << " -> " << call.error();
  }
  // 100000 nested arrays in one argument must give exactly this error.
  const std::string deep = R"({"cmd":"event.emit","args":{"event":"e","payload":)" + std::string(100000, '[') +
                           std::string(100000, ']') + "}}";
  EXPECT_EQ(parse_call(deep).error(), "unreadable command call: recursion limit exceeded");
}

TEST(Channel, AnswerEnvelope) {
  using platform::webview::answer_text;
  EXPECT_EQ(answer_text(true, nullptr), R"({"ok":true,"value":null})");
  EXPECT_EQ(answer_text(false, "unknown command x"), R"({"ok":false,"error":"unknown command x"})");
  // ordered_json keeps insertion order, so time comes before operation.
  nlohmann::ordered_json declared{{"time", 1}, {"operation", "app_start"}};
  EXPECT_EQ(answer_text(true, declared), R"({"ok":true,"value":{"time":1,"operation":"app_start"}})");
  // A byte that is not valid UTF-8 comes back as the replacement character instead of failing the
  // dump.
  EXPECT_EQ(answer_text(true, std::string("\xff")), "{\"ok\":true,\"value\":\"\xef\xbf\xbd\"}");
}

}  // namespace
