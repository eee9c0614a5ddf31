#include "telemetry/feedback/submit.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/services/loopback_service.hpp"

namespace feedback {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using test_support::LoopbackService;

const std::string dsn_key = "0123456789abcdef0123456789abcdef";
const std::string sent_not_confirmed = "提交未确认，内容已保留。请检查网络后重试（会复用原提交编号）";

// The description has blanks around it to check trimming, and the two records check the
// attachment's order.
FeedbackRequest sample() {
  return {"123e4567-e89b-42d3-a456-426614174000",
          "  手机无法配对，提示超时。 ",
          "qq 12345",
          {{1700000000, "pair", "error", "pair_failed", "pair", 812}, {1700000005, "devices", "success", "ok", "complete", 40}}};
}

// The DSN names the service by host only: its port 9 must play no part, so
// the client reaches the default HTTPS port, which leads to the test service.
Service service_at(std::uint16_t port, milliseconds limit = std::chrono::seconds(20)) {
  // The trailing newline in the DSN must be trimmed by submit; the envelope header check below
  // expects it gone.
  return {"https://" + dsn_key + "@127.0.0.1:9/6\n", limit, {"127.0.0.1:443:127.0.0.1:" + std::to_string(port)}};
}

TEST(Submit, TheServiceParsesTheEnvelopeAndARetryKeepsTheEventId) {
  LoopbackService service("feedback", {{"status", 200}});
  const FeedbackRequest request = sample();
  auto first = submit(request, service_at(service.port()));
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->id, "123e4567e89b42d3a456426614174000");
  EXPECT_EQ(write_receipt(*first), R"({"id":"123e4567e89b42d3a456426614174000"})");
  // A retry of the same request must succeed again; seen[1] below confirms it carried the same
  // event id.
  auto retry = submit(request, service_at(service.port()));
  ASSERT_TRUE(retry) << retry.error();

  auto seen = service.requests(2);
  ASSERT_EQ(seen.size(), 2u);
  const json& got = seen[0];
  EXPECT_EQ(got["method"], "POST");
  EXPECT_EQ(got["path"], "/api/6/envelope/");
  EXPECT_EQ(got["headers"]["content-type"], "application/x-sentry-envelope");
  // Only host, content-type and content-length may reach the service; any other header fails the
  // test.
  for (const auto& [name, value] : got["headers"].items())
    EXPECT_TRUE(name == "host" || name == "content-type" || name == "content-length") << name;

  const json& envelope = got["envelope"];
  ASSERT_FALSE(envelope.contains("error")) << envelope["error"];
  EXPECT_TRUE(envelope["round_trip"]);
  EXPECT_EQ(envelope["header"], json({{"dsn", "https://" + dsn_key + "@127.0.0.1:9/6"}, {"event_id", first->id}}));
  ASSERT_EQ(envelope["items"].size(), 2u);
  const json& event = envelope["items"][0]["payload"];
  EXPECT_EQ(event["event_id"], first->id);
  EXPECT_EQ(event["contexts"]["feedback"]["message"], "手机无法配对，提示超时。");
  EXPECT_EQ(event["extra"]["contact"], "qq 12345");
  // The event carries no timestamp member.
  EXPECT_FALSE(event.contains("timestamp"));
  const json& attachment = envelope["items"][1];
  EXPECT_EQ(attachment["header"]["filename"], "diagnostics.json");
  EXPECT_EQ(attachment["payload"][0]["duration_ms"], 812);
  EXPECT_EQ(attachment["payload"][1]["operation"], "devices");
  EXPECT_EQ(seen[1]["envelope"]["header"]["event_id"], first->id);
}

TEST(Submit, AnswersEachReplyWithItsMessage) {
  const std::string id = "123e4567e89b42d3a456426614174000";
  struct Case {
    const char* name;
    json behaviour;
    std::string answer;  // empty: the receipt
    milliseconds limit = std::chrono::seconds(20);
  };
  // The "a further member" case adds an unknown receipt member, which is ignored. "Other category
  // limited" and "header beyond ASCII" are accepted because neither limit applies to feedback.
  // "Body after the limit" gives unconfirmed with a 3000 ms limit, while "no answer" gives the
  // not-sent message with 1500 ms. The padding cases accept a receipt of exactly 1 << 20 (1048576)
  // bytes and refuse one byte more.
  const Case cases[] = {
      {"a further member", {{"extra", true}}, ""},
      {"positional receipt", {{"body", "[\"" + id + "\"]"}}, ""},
      {"empty 204", {{"status", 204}, {"body", ""}}, "接收结果无法确认，内容已保留，请重试"},
      {"trailing text", {{"body", "{\"id\":\"" + id + "\"} x"}}, "接收结果无法确认，内容已保留，请重试"},
      {"no id member", {{"body", "{\"ids\":\"" + id + "\"}"}}, "接收结果无法确认，内容已保留，请重试"},
      {"upper-case id", {{"id", "upper"}}, "反馈编号不匹配，内容已保留，请重试"},
      {"redirect", {{"status", 302}}, "反馈服务暂时无法接收，内容已保留，请稍后重试"},
      {"server error", {{"status", 503}}, "反馈服务暂时无法接收，内容已保留，请稍后重试"},
      {"429", {{"status", 429}, {"headers", {{"retry-after", "60"}}}}, "提交过于频繁，请稍后重试"},
      {"limited success", {{"headers", {{"X-Sentry-Rate-Limits", "60:error;feedback:organization"}}}},
       "提交过于频繁，请稍后重试"},
      {"other category limited", {{"headers", {{"x-sentry-rate-limits", "60:error"}}}}, ""},
      {"header beyond ASCII", {{"headers", {{"x-sentry-rate-limits", "60:feedback\u00e9"}}}}, ""},
      {"body after the limit", {{"body_delay_ms", 8000}}, "接收结果无法确认，内容已保留，请重试", milliseconds(3000)},
      {"receipt filling the body limit", {{"pad_to", 1 << 20}}, ""},
      {"receipt past the body limit", {{"pad_to", (1 << 20) + 1}}, "接收结果无法确认，内容已保留，请重试"},
      {"endless body", {{"endless_body", true}}, "接收结果无法确认，内容已保留，请重试"},
      {"no answer", {{"replies", {"none"}}}, sent_not_confirmed, milliseconds(1500)},
  };
  for (const auto& c : cases) {
    LoopbackService service("feedback", c.behaviour);
    auto result = submit(sample(), service_at(service.port(), c.limit));
    // An empty expected answer means the receipt must come back with the request's event id.
    if (c.answer.empty()) {
      ASSERT_TRUE(result) << c.name << ": " << result.error();
      EXPECT_EQ(result->id, id) << c.name;
    } else {
      EXPECT_EQ(result, std::unexpected(c.answer)) << c.name;
    }
    // Nothing is ever sent twice, and a redirect is never followed.
    EXPECT_EQ(service.requests(1).size(), 1u) << c.name;
  }
}

TEST(Submit, RefusesAServiceWhoseCertificateIsNotTrusted) {
  LoopbackService service("feedback", {{"status", 200}});
  // The current value is saved so it can be restored before the second submit, which must then
  // succeed with the test CA trusted again.
  const std::string trusted = std::getenv("SSL_CERT_FILE");
  ::setenv("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt", 1);  // the system store lacks the test CA
  auto result = submit(sample(), service_at(service.port()));
  ::setenv("SSL_CERT_FILE", trusted.c_str(), 1);
  EXPECT_EQ(result, std::unexpected(sent_not_confirmed));
  EXPECT_TRUE(submit(sample(), service_at(service.port())));
}

TEST(Submit, FailsBeforeSendingWhenNothingCanBeSent) {
  test_support::ClosedPort closed;
  // A closed port gives the same not-sent message as a service that never answers.
  EXPECT_EQ(submit(sample(), service_at(closed.port())), std::unexpected(sent_not_confirmed));

  FeedbackRequest invalid = sample();
  // "abc" has 3 code points, under the minimum of 5, so submit stops before connecting.
  invalid.description = "abc";
  EXPECT_EQ(submit(invalid, service_at(closed.port())), std::unexpected(std::string("反馈内容或日志格式不正确")));
  // Each DSN ends in the configuration message, whether URL parsing or the host lookup fails.
  for (const char* dsn : {"not a url", "file:///feedback/6", ""}) {
    Service bad = service_at(closed.port());
    bad.dsn = dsn;
    EXPECT_EQ(submit(sample(), bad), std::unexpected(std::string("反馈服务配置无效"))) << dsn;
  }
}

TEST(Submit, EndpointKeepsIpv6Brackets) {
  // The host is copied as is, so IPv6 brackets survive.
  EXPECT_EQ(endpoint("[::1]"), "https://[::1]/api/6/envelope/");
  EXPECT_EQ(endpoint("feedback.example"), "https://feedback.example/api/6/envelope/");
}

}  // namespace
}  // namespace feedback
