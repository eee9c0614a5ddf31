/*
 * Derives a locale tag from the first set, non-empty, UTF-8-valid variable of four in priority
 * order, read through a supplied lookup. tag cuts the value at the first '.' or '@' and turns
 * underscores into hyphens.
 */
#include "shell/main/system_locale.hpp"

#include <cstdlib>
#include <string_view>

#include "platform/json/utf8.hpp"

namespace shell {
namespace {

std::string tag(std::string_view entry) {
  std::string out(entry.substr(0, entry.find_first_of(".@")));
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

}  // namespace

std::optional<std::string> system_locale(const Environment& environment) {
  for (std::string_view name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    // name views a string literal, so data() is null-terminated.
    const char* raw = environment(name.data());
    if (raw == nullptr || *raw == '\0' || !platform::json::valid_utf8(raw)) continue;
    std::string_view value(raw);
    // LANGUAGE is a preference list; its first entry wins, even an empty one.
    if (name == "LANGUAGE") value = value.substr(0, value.find(':'));
    return tag(value);
  }
  return std::nullopt;
}

std::optional<std::string> system_locale() {
  return system_locale([](const char* name) { return std::getenv(name); });
}

}  // namespace shell
