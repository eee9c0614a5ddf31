/*
 * Decides whether an x-sentry-rate-limits value holds back feedback. The value is split on commas
 * into entries, and each entry is trimmed and split on colons. The first field is read as a retry
 * delay and the second as a semicolon-separated category list; any further fields are ignored. One
 * limiting entry is enough.
 */
#include "telemetry/feedback/rate_limit.hpp"

#include <charconv>
#include <optional>
#include <vector>

#include "platform/text/unicode.hpp"

namespace feedback {
namespace {

// Always yields at least one part. An empty text gives one empty part, and "a,,b" gives "a", "",
// "b".
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The whole field as a floating-point number: sign, digits, fraction,
// exponent, or the words for infinity and not-a-number.
std::optional<double> read_number(std::string_view field) {
  // from_chars accepts a leading minus but not a plus, so one plus is stripped here. "+-5" is
  // refused rather than read as -5.
  if (field.starts_with('+')) {
    field.remove_prefix(1);
    if (field.starts_with('-')) return std::nullopt;
  }
  double value = 0;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The whole field must be consumed, so "60 " and "60s" fail.
  if (error != std::errc() || end != field.data() + field.size() || field.empty()) return std::nullopt;
  return value;
}

bool limiting(std::string_view entry) {
  auto fields = split(platform::text::trim_unicode(entry), ':');
  auto delay = read_number(fields[0]);
  // Written as !(x > 0) so NaN is refused as well, since every comparison with NaN is false; +inf
  // passes.
  if (!delay || !(*delay > 0)) return false;
  // A missing or empty category list covers every category, feedback included.
  if (fields.size() == 1 || fields[1].empty()) return true;
  for (auto category : split(fields[1], ';'))
    if (category == "feedback") return true;
  return false;
}

}  // namespace

bool feedback_limited(std::string_view value) {
  for (auto entry : split(value, ','))
    if (limiting(entry)) return true;
  return false;
}

}  // namespace feedback
