/*
 * Turns the text printed by pm path, dumpsys deviceidle whitelist and cmd appops get into the
 * values the checklist compares. Every reader splits output with lines_of, and the whitelist
 * reader also splits each line at commas. App-op modes pass through validate, so only modes the
 * key may hold are returned.
 */
#include "device/setup/phone_output.hpp"

#include <string>
#include <vector>

#include "device/setup/keys.hpp"
#include "device/setup/setup.hpp"
#include "platform/text/unicode.hpp"

namespace device::setup {
namespace {

using diagnostics::AppError;

// Lines at line feeds, a carriage return before one dropped, nothing trimmed.
std::vector<std::string_view> lines_of(std::string_view text) {
  // Empty text, or a trailing newline, yields a final empty line: "a\n" gives ["a", ""].
  std::vector<std::string_view> lines;
  while (true) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A carriage return is dropped only when a line feed follows it, so a final "x\r" keeps its
    // "\r".
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

// Splits at every comma without trimming: "a,b" gives ["a", "b"], and "" gives one empty field.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    const auto comma = line.find(',');
    fields.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

diagnostics::Result<std::string> checked(std::string_view key, std::string_view value) {
  if (auto valid = validate(key, value); !valid) return std::unexpected(valid.error());
  return std::string(value);
}

}  // namespace

bool lists_package(std::string_view output) {
  for (std::string_view line : lines_of(output)) {
    if (line.starts_with("package:")) return true;
  }
  return false;
}

diagnostics::Result<std::string> whitelist_value(std::string_view output) {
  bool readable = false;
  bool listed = false;
  for (std::string_view line : lines_of(output)) {
    const auto fields = fields_of(line);
    // Output counts as readable once any line has three or more fields. Listing requires the
    // second field to equal the package exactly, so a suffix such as ".beta" or a leading space
    // does not match.
    readable = readable || fields.size() >= 3;
    listed = listed || (fields.size() >= 2 && fields[1] == package);
  }
  if (!readable) return std::unexpected(AppError::from("系统未返回可识别的电池优化名单，请在手机上检查"));
  return std::string(listed ? "true" : "false");
}

diagnostics::Result<std::string> appop_value(std::string_view output, std::string_view key) {
  const std::string prefix = std::string(key) + ": ";
  // The first trimmed line that starts with "KEY: " decides. Its mode ends at the first ';' and is
  // trimmed, so "Uid mode: KEY: deny" never matches.
  for (std::string_view line : lines_of(output)) {
    line = platform::text::trim_unicode(line);
    if (!line.starts_with(prefix)) continue;
    std::string_view mode = line.substr(prefix.size());
    mode = mode.substr(0, mode.find(';'));
    return checked(key, platform::text::trim_unicode(mode));
  }
  // Without an entry of its own the app runs under the operation's default.
  constexpr std::string_view default_prefix = "Default mode: ";
  // The fallback applies only if "No operations." appears anywhere. Then the first trimmed
  // "Default mode: " line decides, and the rest of that line is validated without further
  // trimming.
  if (output.find("No operations.") != std::string_view::npos) {
    for (std::string_view line : lines_of(output)) {
      line = platform::text::trim_unicode(line);
      if (line.starts_with(default_prefix)) return checked(key, line.substr(default_prefix.size()));
    }
  }
  return std::unexpected(AppError::from("系统未返回可识别的后台权限，请在手机上检查"));
}

}  // namespace device::setup
