/*
 * Reads an update manifest from strict JSON into a Manifest: a version from `version` or else
 * `name`, optional notes and pub_date, and a url and signature taken from the top level or from a
 * platform entry under `platforms`. Each helper returns an error text naming the faulty field, and
 * read_manifest stops at the first one. valid_rfc3339 checks pub_date by fixed character
 * positions.
 */
#include "platform/updater/manifest.hpp"

#include "platform/json/strict.hpp"

namespace platform::updater {
namespace {

using nlohmann::json;

std::expected<std::string, std::string> text_field(const json& object, const char* key) {
  // The key is checked before indexing because indexing a const nlohmann::json object needs the
  // key to exist.
  if (!object.contains(key)) return std::unexpected(std::string("the manifest has no `") + key + "`");
  if (!object[key].is_string()) return std::unexpected(std::string("`") + key + "` in the manifest is not a text");
  return object[key].get<std::string>();
}

std::expected<void, std::string> read_entry(const json& object, Manifest& manifest) {
  auto url = text_field(object, "url");
  if (!url) return std::unexpected(url.error());
  // The download hands the URL on as a C string, which would end at the NUL.
  if (url->find('\0') != std::string::npos) return std::unexpected("`url` in the manifest holds a NUL character");
  auto signature = text_field(object, "signature");
  if (!signature) return std::unexpected(signature.error());
  // The manifest is written only after both fields are read, so a failure leaves it unchanged.
  manifest.url = std::move(*url);
  manifest.signature = std::move(*signature);
  return {};
}

std::expected<void, std::string> read_platforms(const json& platforms,
                                                std::initializer_list<std::string_view> keys,
                                                Manifest& manifest) {
  if (!platforms.is_object()) return std::unexpected("`platforms` in the manifest is not an object");
  // Keys are tried in the caller's order and the first one present decides: with keys a and b and
  // only b present, b is read, but a present yet malformed fails without trying b.
  for (auto key : keys) {
    auto entry = platforms.find(key);
    if (entry == platforms.end()) continue;
    if (!entry->is_object()) return std::unexpected("the platform entry is not an object");
    return read_entry(*entry, manifest);
  }
  return std::unexpected("the manifest offers nothing for this platform");
}

// Reads `count` decimal digits from `at`, or answers -1 past the end or at a non-digit; for
// "12:30" with at 3 and count 2 it gives 30.
int digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // Month must be 1 to 12, which the caller checks first; a year divisible by 100 but not by 400
  // gets 28 days in February.
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

// full-date "T" full-time, with fractional seconds and "Z" or a numeric offset.
bool valid_rfc3339(std::string_view text) {
  // Fields are read before the length check; digits answers -1 for a field past the end, and such
  // text fails the check below anyway.
  int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  // Twenty characters are the 19 of the date and time plus at least one for a fraction or zone.
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[13] != ':' || text[16] != ':') return false;
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return false;
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60) return false;
  std::size_t at = 19;
  if (text[at] == '.') {
    std::size_t start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == start) return false;
  }
  auto zone = text.substr(at);
  if (zone == "Z" || zone == "z") return true;
  // A numeric offset is exactly six characters, as in +05:30: sign, two hour digits, a colon, two
  // minute digits.
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return false;
  int zone_hour = digits(zone, 1, 2), zone_minute = digits(zone, 4, 2);
  return zone_hour >= 0 && zone_hour <= 23 && zone_minute >= 0 && zone_minute <= 59;
}

std::expected<Manifest, std::string> read_manifest(std::string_view text,
                                                   std::initializer_list<std::string_view> platform_keys) {
  auto parsed = platform::json::parse_strict(text);
  if (!parsed) return std::unexpected("the manifest is not JSON: " + parsed.error());
  const json& object = *parsed;
  if (!object.is_object()) return std::unexpected("the manifest is not an object");

  Manifest manifest;
  auto version = text_field(object, object.contains("version") ? "version" : "name");
  if (!version) return std::unexpected(version.error());
  auto parsed_version = parse_version(*version);
  if (!parsed_version) return std::unexpected("the manifest's version is not a semantic version");
  manifest.version = std::move(*parsed_version);

  // An absent or null field leaves the optional empty; any other non-text value fails.
  if (object.contains("notes") && !object["notes"].is_null()) {
    auto notes = text_field(object, "notes");
    if (!notes) return std::unexpected(notes.error());
    manifest.notes = std::move(*notes);
  }
  if (object.contains("pub_date") && !object["pub_date"].is_null()) {
    auto date = text_field(object, "pub_date");
    if (!date) return std::unexpected(date.error());
    if (!valid_rfc3339(*date)) return std::unexpected("`pub_date` in the manifest is not an RFC 3339 timestamp");
    manifest.pub_date = std::move(*date);
  }
  auto entry = object.contains("platforms") ? read_platforms(object["platforms"], platform_keys, manifest)
                                            : read_entry(object, manifest);
  if (!entry) return std::unexpected(entry.error());
  // `object` refers into *parsed, so the parsed JSON is moved into raw only after its last use.
  manifest.raw = std::move(*parsed);
  return manifest;
}

}  // namespace platform::updater
