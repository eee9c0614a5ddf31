#pragma once
// The script injected at document start into the shell's own pages: it
// defines window.__OMBRIX__ (see docs/bridge.md).
#include <string_view>

namespace platform::webview {

// Name of the WebKit script-message handler the script posts to.
inline constexpr std::string_view message_handler_name = "ombrix";

extern const std::string_view bridge_script;

}  // namespace platform::webview
