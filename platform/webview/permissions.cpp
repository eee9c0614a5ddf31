/*
 * Grants a command only to the shell's own pages, and only when a list entry names its facility
 * and command and the entry's glob matches the window label.
 */
#include "platform/webview/permissions.hpp"

#include <fnmatch.h>

#include <string>

namespace platform::webview {

bool label_matches(std::string_view pattern, std::string_view label) {
  return fnmatch(std::string(pattern).c_str(), std::string(label).c_str(), 0) == 0;
}

bool permitted(std::span<const Permission> list, std::string_view command,
               std::string_view label, bool own_page) {
  if (!own_page) return false;
  // Splits at the first dot: "a.b.c" becomes facility "a" and command "b.c".
  auto dot = command.find('.');
  if (dot == std::string_view::npos) return false;
  auto facility = command.substr(0, dot);
  auto name = command.substr(dot + 1);
  for (const auto& entry : list)
    if (entry.facility == facility && entry.command == name && label_matches(entry.window_pattern, label))
      return true;
  return false;
}

}  // namespace platform::webview
