/*
 * Parses and orders semantic versions. parse_version strips leading 'v's, splits off build
 * metadata after the first '+' and prerelease identifiers after the next '-'. It then reads
 * exactly three dot-separated numbers without leading zeros, with the helpers enforcing the
 * identifier grammar. Ordering compares major, minor and patch and then the prerelease
 * identifiers, while equality also requires identical build text.
 */
#include "platform/updater/version.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace platform::updater {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Digits only, no leading zero except "0" itself, and the value must fit in unsigned long long.
// "99999999999999999999" fails with from_chars' out-of-range error.
std::optional<unsigned long long> number(std::string_view text) {
  if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  unsigned long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty identifiers are refused, so "a..b", a trailing dot or empty text all fail. With
// numeric_rule, used for prereleases, an all-digit identifier must be a valid number: "01" fails
// while "0a" passes.
std::optional<std::vector<std::string>> identifiers(std::string_view text, bool numeric_rule) {
  std::vector<std::string> parts;
  for (;;) {
    auto dot = text.find('.');
    auto part = text.substr(0, dot);
    if (part.empty() || !std::ranges::all_of(part, identifier_char)) return std::nullopt;
    if (numeric_rule && all_digits(part) && !number(part)) return std::nullopt;
    parts.emplace_back(part);
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

// Two numbers compare by length and then digit by digit, so "11" is above "2". In a mixed pair the
// number is lower, and two words compare byte by byte.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool a_number = all_digits(a), b_number = all_digits(b);
  if (a_number && b_number) {
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros
    return a.compare(b) <=> 0;
  }
  if (a_number != b_number) return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::string_view strip_v(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  return text;
}

// A version without a prerelease ranks above one with it, because true compares greater than
// false. When all shared identifiers match, the longer list wins, so "alpha" < "alpha.1".
std::strong_ordering Version::operator<=>(const Version& other) const {
  if (auto order = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch); order != 0)
    return order;
  if (prerelease.empty() || other.prerelease.empty())
    return prerelease.empty() <=> other.prerelease.empty();
  for (std::size_t i = 0; i < prerelease.size() && i < other.prerelease.size(); ++i)
    if (auto order = compare_identifier(prerelease[i], other.prerelease[i]); order != 0) return order;
  return prerelease.size() <=> other.prerelease.size();
}

bool Version::operator==(const Version& other) const { return (*this <=> other) == 0 && build == other.build; }

// Rebuilds the canonical form without any 'v' prefix, joining prerelease identifiers with dots
// after a single '-'.
std::string Version::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < prerelease.size(); ++i) out += (i == 0 ? "-" : ".") + prerelease[i];
  if (!build.empty()) out += "+" + build;
  return out;
}

std::optional<Version> parse_version(std::string_view text) {
  text = strip_v(text);
  Version version;
  // The '+' is split off first so a '-' inside build metadata, as in "1.0.0+build-7", is not read
  // as a prerelease.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    if (!identifiers(text.substr(plus + 1), false)) return std::nullopt;
    version.build = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = identifiers(text.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    version.prerelease = std::move(*pre);
    text = text.substr(0, dash);
  }
  unsigned long long* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto end = i < 2 ? text.find('.') : text.size();
    if (end == std::string_view::npos) return std::nullopt;
    auto value = number(text.substr(0, end));
    if (!value) return std::nullopt;
    *fields[i] = *value;
    text.remove_prefix(i < 2 ? end + 1 : end);
  }
  return version;
}

}  // namespace platform::updater
