/*
 * Sends one feedback envelope and turns each outcome into a user message. submit checks the
 * request, parses the DSN, builds the envelope and POSTs it to the envelope endpoint on the DSN's
 * host. A reply is accepted only if its status is 2xx, no rate limit names feedback, and its body
 * reads as a receipt whose id equals the event id. That id depends only on the request key, so a
 * retry of the same request sends the same id.
 */
#include "telemetry/feedback/submit.hpp"

#include "platform/http/client.hpp"
#include "platform/text/unicode.hpp"
#include "platform/url/url.hpp"
#include "telemetry/feedback/envelope.hpp"
#include "telemetry/feedback/rate_limit.hpp"

namespace feedback {
namespace {

constexpr const char* invalid_request = "反馈内容或日志格式不正确";
constexpr const char* bad_configuration = "反馈服务配置无效";
constexpr const char* no_client = "无法连接反馈服务";
constexpr const char* not_sent = "提交未确认，内容已保留。请检查网络后重试（会复用原提交编号）";
constexpr const char* too_often = "提交过于频繁，请稍后重试";
constexpr const char* refused = "反馈服务暂时无法接收，内容已保留，请稍后重试";
constexpr const char* unconfirmed = "接收结果无法确认，内容已保留，请重试";
constexpr const char* wrong_id = "反馈编号不匹配，内容已保留，请重试";

bool success(long status) { return status >= 200 && status <= 299; }

// Tab is allowed; other control bytes and anything above 0x7E make the header count as absent. For
// example, a value ending in "é" is ignored rather than read.
bool visible_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

// A success that the service itself marks as rate limited for feedback.
bool limited(const platform::http::Head& head) {
  auto value = head.header("x-sentry-rate-limits");
  return value && visible_ascii(*value) && feedback_limited(*value);
}

}  // namespace

// The host is inserted as given, so IPv6 brackets must already be part of it.
std::string endpoint(std::string_view host) { return "https://" + std::string(host) + "/api/6/envelope/"; }

std::expected<Receipt, std::string> submit(const FeedbackRequest& request, const Service& service) {
  if (!request.valid()) return std::unexpected(invalid_request);
  // The configured DSN is trimmed first, so a trailing newline in the setting does no harm. The
  // parsed URL's text is what goes into the envelope header.
  auto dsn = platform::url::Url::parse(platform::text::trim_unicode(service.dsn));
  if (!dsn) return std::unexpected(bad_configuration);
  const std::string id = event_id(request);
  // The envelope is built before the host is checked, so an envelope error returns its own message
  // first.
  auto body = envelope(request, dsn->text(), id);
  if (!body) return std::unexpected(body.error());
  auto host = dsn->host();
  if (!host) return std::unexpected(bad_configuration);

  auto client = platform::http::Client::make({service.time_limit, service.connect_to});
  if (!client) return std::unexpected(no_client);
  auto reply = client->post(endpoint(*host), {{"Content-Type", "application/x-sentry-envelope"}}, *body,
                            [](const platform::http::Head& head) { return success(head.status) && !limited(head); });
  // No reply at all, such as a closed port or an untrusted certificate, gives not_sent, which
  // tells the user the content is kept.
  if (!reply) return std::unexpected(not_sent);

  const long status = reply->head.status;
  // 429 is matched before the general 2xx test so that it reads as "too often" instead of a
  // refusal.
  if (status == 429) return std::unexpected(too_often);
  if (!success(status)) return std::unexpected(refused);
  // A 2xx reply that limits feedback is still treated as not accepted.
  if (limited(reply->head)) return std::unexpected(too_often);
  if (!reply->body) return std::unexpected(unconfirmed);
  auto receipt = read_receipt(*reply->body);
  if (!receipt) return std::unexpected(unconfirmed);
  // The comparison is exact and case-sensitive, so an upper-case id from the service gives
  // wrong_id.
  if (receipt->id != id) return std::unexpected(wrong_id);
  return receipt;
}

}  // namespace feedback
