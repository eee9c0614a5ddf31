/*
 * Reads the feedback request the page sends, checks its limits, and derives the envelope's event
 * id from its key. read_feedback_request checks only types and shape; the limits on the key,
 * lengths and logs are in valid(), which submit calls before building anything. event_id
 * lowercases the key and drops its hyphens, so retries that reuse a key get the same id.
 */
#include "telemetry/feedback/request.hpp"

#include "platform/json/strict.hpp"
#include "platform/text/unicode.hpp"

namespace feedback {
namespace {

bool hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Accepts the 8-4-4-4-12 layout: hyphens at 8, 13, 18 and 23, version digit 4 at index 14 and the
// variant digit at index 19.
bool valid_key(const std::string& key) {
  if (key.size() != 36) return false;
  if (key[14] != '4') return false;
  // Only lower-case letters pass as the variant digit.
  if (key[19] != '8' && key[19] != '9' && key[19] != 'a' && key[19] != 'b') return false;
  // The hex check lets upper case pass at every position other than 19.
  for (std::size_t i = 0; i < key.size(); ++i) {
    bool separator = i == 8 || i == 13 || i == 18 || i == 23;
    if (separator ? key[i] != '-' : !hex_digit(key[i])) return false;
  }
  return true;
}

std::expected<std::vector<diagnostics::Record>, std::string> read_logs(const nlohmann::json& value) {
  // The error names the JSON type actually found.
  if (!value.is_array()) return std::unexpected("invalid type: " + std::string(value.type_name()) +
                                                ", expected a sequence");
  std::vector<diagnostics::Record> logs;
  for (const auto& element : value) {
    auto record = diagnostics::read_record(element);
    if (!record) return std::unexpected(record.error());
    logs.push_back(std::move(*record));
  }
  return logs;
}

}  // namespace

bool FeedbackRequest::valid() const {
  if (!valid_key(request_key)) return false;
  // Code points are counted after trimming, so five emoji (20 bytes) pass, and blanks around four
  // letters do not reach five.
  std::size_t length = platform::text::code_points(platform::text::trim_unicode(description));
  if (length < 5 || length > 3000) return false;
  // Contact is counted untrimmed, so its blanks count toward the limit of 120. An empty contact
  // passes.
  if (platform::text::code_points(contact) > 120) return false;
  // An empty log list passes; at most 100 records are allowed.
  if (logs.size() > 100) return false;
  for (const auto& record : logs)
    if (!diagnostics::valid_record(record)) return false;
  return true;
}

std::expected<FeedbackRequest, std::string> read_feedback_request(const nlohmann::json& value) {
  namespace pj = platform::json;
  static const pj::Shape shape{
      "FeedbackRequest", {{"request_key"}, {"description"}, {"contact"}, {"logs"}}, true};
  auto fields = pj::read_struct(value, shape);
  if (!fields) return std::unexpected(fields.error());
  auto key = pj::read_string(*(*fields)[0], "request_key");
  if (!key) return std::unexpected(key.error());
  auto description = pj::read_string(*(*fields)[1], "description");
  if (!description) return std::unexpected(description.error());
  auto contact = pj::read_string(*(*fields)[2], "contact");
  if (!contact) return std::unexpected(contact.error());
  auto logs = read_logs(*(*fields)[3]);
  if (!logs) return std::unexpected(logs.error());
  // Values are read by shape position, so an object's keys may come in any order.
  return FeedbackRequest{std::move(*key), std::move(*description), std::move(*contact), std::move(*logs)};
}

std::string event_id(const FeedbackRequest& request) {
  std::string id;
  for (char c : request.request_key) {
    if (c == '-') continue;
    // Adding 32 maps ASCII A–Z onto a–z; digits and other bytes are copied unchanged.
    id += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  return id;
}

}  // namespace feedback
