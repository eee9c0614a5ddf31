#pragma once
// The application menu as plain data. The shell turns it into a GTK menu
// bar; the program may retitle and extend it before installing it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Items the shell carries out itself; they are not reported to the menu handler.
enum class MenuAction {
  none, undo, redo, cut, copy, paste, select_all,
  minimize, maximize, close_window, about,
};

struct MenuItem {
  std::string id;
  std::string text;  // with "_" before the mnemonic letter
  bool enabled = true;
  std::optional<std::string> accelerator;  // gtk_accelerator_parse syntax
  MenuAction action = MenuAction::none;
  std::vector<MenuItem> submenu;
  bool is_submenu = false;
};

// The fixed id of the default menu's Help submenu.
inline constexpr std::string_view help_submenu_id = "__help__";

struct Menu {
  std::vector<MenuItem> items;

  // Depth-first search by id; nullptr when absent.
  MenuItem* find(std::string_view id);
};

MenuItem submenu(std::string id, std::string text, std::vector<MenuItem> items);
MenuItem menu_item(std::string id, std::string text, bool enabled = true,
                   std::optional<std::string> accelerator = std::nullopt);

// Edit (undo, redo, cut, copy, paste, select all), Window (minimise,
// maximise, close) and Help (about); there is no Quit item.
Menu default_menu(std::string_view product_name);

}  // namespace platform
