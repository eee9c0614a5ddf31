#pragma once
// Which of the shell's own commands ("facility.command") a page may call.
#include <span>
#include <string_view>

#include "platform/app/context.hpp"

namespace platform::webview {

// True when an entry grants `command` to the window labelled `label`.
// Pages from anywhere but the shell's own scheme get nothing.
bool permitted(std::span<const Permission> list, std::string_view command,
               std::string_view label, bool own_page);

// Glob match of a window label against a pattern ("*", "?" and "[...]").
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace platform::webview
