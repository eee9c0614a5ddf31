/*
 * Checks that the default menu has three submenus whose children carry the built-in actions in
 * order, that Help is found by its fixed id as the third top-level item, and that an unknown id
 * yields nullptr.
 */
#include "platform/app/menu.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Menu, DefaultMenu) {
  auto menu = platform::default_menu("Ombrix Assistant");
  ASSERT_EQ(menu.items.size(), 3u);
  auto actions = [&](std::size_t index) {
    std::vector<platform::MenuAction> out;
    for (const auto& item : menu.items[index].submenu) out.push_back(item.action);
    return out;
  };
  using enum platform::MenuAction;
  EXPECT_EQ(actions(0), (std::vector{undo, redo, cut, copy, paste, select_all}));
  EXPECT_EQ(actions(1), (std::vector{minimize, maximize, close_window}));
  EXPECT_EQ(actions(2), (std::vector{about}));
  auto* help = menu.find(platform::help_submenu_id);
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->is_submenu);
  EXPECT_EQ(help, &menu.items[2]);
  EXPECT_EQ(menu.find("nothing"), nullptr);
}

}  // namespace
