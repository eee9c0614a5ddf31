/*
 * Builds the newline-separated text body of one feedback submission: a header line holding the DSN
 * and event id, followed by items. write_item makes each item as a JSON header carrying the
 * payload's byte length, then the payload itself. The event payload comes from feedback_event and
 * the optional log attachment from attachment. Every JSON line goes through write_json, whose
 * strict handler turns bytes that are not UTF-8 into the caller's user message instead of
 * replacing them. The first failure ends the build and returns that message, so a partly built
 * envelope is never handed back.
 */
#include "telemetry/feedback/envelope.hpp"

#include "telemetry/feedback/release.hpp"
#include "platform/text/unicode.hpp"

namespace feedback {
namespace {

constexpr const char* content_failed = "无法整理反馈内容";
constexpr const char* logs_failed = "无法整理反馈日志";

// Compact, UTF-8 as is; text that is not UTF-8 is a failure, never repaired.
template <class Json>
std::expected<std::string, std::string> write_json(const Json& value, const char* failure) {
  try {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    // The library's own exception text is dropped; only the caller's message reaches the user.
    return std::unexpected(failure);
  }
}

// Description and contact are trimmed of Unicode white space here, and no timestamp member is
// written. nlohmann::json stores objects in a key-sorted map, so the members come out
// alphabetically.
nlohmann::json feedback_event(const FeedbackRequest& request, std::string_view event_id) {
  using nlohmann::json;
  return json{
      {"contexts", {{"feedback", {{"message", platform::text::trim_unicode(request.description)}, {"source", "custom"}}}}},
      {"environment", "production"},
      {"event_id", event_id},
      {"extra", {{"contact", platform::text::trim_unicode(request.contact)}}},
      {"level", "info"},
      {"platform", "other"},
      {"release", release},
      {"tags", {{"os", "linux"}, {"source", "ombrix-assistant"}}},
      {"type", "feedback"},
  };
}

std::expected<std::string, std::string> attachment(const FeedbackRequest& request) {
  auto records = nlohmann::ordered_json::array();
  // Records keep the request's order, oldest first, and ordered_json keeps members in the order
  // they are inserted.
  for (const auto& record : request.logs) records.push_back(diagnostics::record_json(record));
  return write_json(records, logs_failed);
}

}  // namespace

std::expected<void, std::string> write_item(std::string& envelope, nlohmann::json header,
                                            std::string_view payload) {
  // The header is taken by value, so adding "length" leaves the caller's object alone. The length
  // counts payload bytes, not characters: the test's event line is 326 bytes and holds 7
  // three-byte characters.
  header["length"] = payload.size();
  auto line = write_json(header, content_failed);
  if (!line) return std::unexpected(line.error());
  // Every item ends with a newline, the last one included, so a finished envelope always ends in
  // '\n'.
  envelope.append(*line).append("\n").append(payload).append("\n");
  return {};
}

std::expected<std::string, std::string> envelope(const FeedbackRequest& request, std::string_view dsn,
                                                 std::string_view event_id) {
  auto header = write_json(nlohmann::json{{"dsn", dsn}, {"event_id", event_id}}, content_failed);
  if (!header) return std::unexpected(header.error());
  auto event = write_json(feedback_event(request, event_id), content_failed);
  if (!event) return std::unexpected(event.error());

  std::string out = *header + "\n";
  if (auto item = write_item(out, {{"type", "feedback"}}, *event); !item) return std::unexpected(item.error());
  // Without logs the result has exactly three lines: the envelope header, the item header and the
  // event.
  if (request.logs.empty()) return out;

  auto logs = attachment(request);
  if (!logs) return std::unexpected(logs.error());
  nlohmann::json item_header{{"attachment_type", "event.attachment"},
                             {"content_type", "application/json"},
                             {"filename", "diagnostics.json"},
                             {"type", "attachment"}};
  // The attachment item's header also goes through write_item, so it gains its own "length" for
  // the log array's bytes.
  if (auto item = write_item(out, std::move(item_header), *logs); !item) return std::unexpected(item.error());
  return out;
}

}  // namespace feedback
