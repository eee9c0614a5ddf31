/*
 * Builds and searches the plain-data menu tree: submenu and menu_item make nodes, builtin tags one
 * with a MenuAction the shell carries out, and default_menu assembles Edit, Window and Help from
 * them. Menu::find walks the tree depth-first, testing each item before its own submenu, so with a
 * duplicated id the first in that order wins.
 */
#include "platform/app/menu.hpp"

namespace platform {
namespace {

// Leaves have an empty submenu vector, so the recursion stops there.
MenuItem* find_in(std::vector<MenuItem>& items, std::string_view id) {
  for (auto& item : items) {
    if (item.id == id) return &item;
    if (auto* found = find_in(item.submenu, id)) return found;
  }
  return nullptr;
}

// Built-in items are always enabled; the accelerator text is stored unparsed.
MenuItem builtin(std::string id, std::string text, MenuAction action,
                 std::optional<std::string> accelerator = std::nullopt) {
  MenuItem item = menu_item(std::move(id), std::move(text), true, std::move(accelerator));
  item.action = action;
  return item;
}

}  // namespace

MenuItem* Menu::find(std::string_view id) { return find_in(items, id); }

MenuItem submenu(std::string id, std::string text, std::vector<MenuItem> items) {
  MenuItem item{.id = std::move(id), .text = std::move(text)};
  item.submenu = std::move(items);
  // The flag is set even when items is empty, so an empty submenu stays distinct from a leaf.
  item.is_submenu = true;
  return item;
}

MenuItem menu_item(std::string id, std::string text, bool enabled, std::optional<std::string> accelerator) {
  return MenuItem{.id = std::move(id), .text = std::move(text), .enabled = enabled,
                  .accelerator = std::move(accelerator)};
}

Menu default_menu(std::string_view product_name) {
  Menu menu;
  menu.items.push_back(submenu("__edit__", "_Edit", {
      builtin("__undo__", "_Undo", MenuAction::undo, "<Control>z"),
      builtin("__redo__", "_Redo", MenuAction::redo, "<Control><Shift>z"),
      builtin("__cut__", "Cu_t", MenuAction::cut, "<Control>x"),
      builtin("__copy__", "_Copy", MenuAction::copy, "<Control>c"),
      builtin("__paste__", "_Paste", MenuAction::paste, "<Control>v"),
      builtin("__select_all__", "Select _All", MenuAction::select_all, "<Control>a"),
  }));
  menu.items.push_back(submenu("__window__", "_Window", {
      builtin("__minimize__", "Mi_nimize", MenuAction::minimize, "<Control>m"),
      builtin("__maximize__", "Ma_ximize", MenuAction::maximize),
      builtin("__close_window__", "_Close Window", MenuAction::close_window, "<Control>w"),
  }));
  // Using help_submenu_id lets Menu::find reach this submenu by its fixed id.
  menu.items.push_back(submenu(std::string(help_submenu_id), "_Help", {
      builtin("__about__", "_About " + std::string(product_name), MenuAction::about),
  }));
  return menu;
}

}  // namespace platform
