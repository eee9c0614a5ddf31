// The shell commands the page may call: the default set of each core
// facility, the update facility's set, and restart (never exit).
#include <sstream>
#include <string_view>
#include <utility>

#include "webui/config/context.hpp"

namespace webui {
namespace {

// One table row holds a facility name and the commands granted under it, and each word becomes one
// permission.
struct Grant {
  std::string_view facility;
  std::string_view commands;  // separated by blanks
};

// The page may call only what is listed here, and process lists restart alone. The context test
// counts every word, so any edit to this table must update its expected total.
constexpr Grant granted[] = {
    {"app", "name version identifier bundle_type shell_version supports_multiple_windows listen unlisten"},
    {"event", "emit emit_to listen unlisten"},
    {"image", "from_bytes from_path from_rgba rgba size"},
    {"menu",
      "new append prepend insert remove remove_at items get popup create_default "
      "set_as_app_menu set_as_window_menu set_as_help_menu text set_text is_enabled "
      "set_enabled set_accelerator is_checked set_checked set_icon set_as_windows_menu"},
    {"path", "resolve_directory resolve normalize join dirname extname basename is_absolute"},
    {"process", "restart"},
    {"resources", "close"},
    {"tray",
      "new get_by_id remove_by_id set_icon set_icon_as_template set_menu set_title "
      "set_tooltip set_visible set_temp_dir_path set_show_menu_on_left_click "
      "set_show_menu_on_right_click"},
    {"updater", "check download install download_and_install"},
    {"webview", "get_all position size toggle_devtools"},
    {"window",
      "get_all scale_factor inner_position outer_position inner_size outer_size "
      "current_monitor primary_monitor monitor_from_point available_monitors "
      "cursor_position title theme is_visible is_focused is_maximized is_minimized "
      "is_fullscreen is_decorated is_resizable is_maximizable is_minimizable "
      "is_closable is_always_on_top is_enabled is_focusable is_skip_taskbar "
      "toggle_maximize"},
};

}  // namespace

// Splits each row's command string on whitespace and emits one facility, command and window entry
// per word, in table order. A row with an empty string adds nothing.
std::vector<platform::Permission> page_permissions() {
  std::vector<platform::Permission> list;
  for (const auto& [facility, commands] : granted) {
    // istringstream takes a std::string, so the view is copied before splitting.
    std::istringstream names{std::string(commands)};
    // Every grant names the window labelled main.
    for (std::string command; names >> command;) list.push_back({std::string(facility), command, "main"});
  }
  return list;
}

}  // namespace webui
