/*
 * Builds a GTK menu bar from the menu data, recursing into submenus with the same accelerator
 * group. Each leaf item carries a heap Activation holding a copy of the item and the shared
 * callback. The signal connection owns the Activation and deletes it when the handler is
 * disconnected, such as when the widget is destroyed.
 */
#include "platform/webview/menu_bar.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace platform::webview {
namespace {

struct Activation {
  MenuItem item;  // a copy: the bar may outlive changes to the menu data
  // All items of one bar share this, so the callback lives as long as any item can still fire.
  std::shared_ptr<std::function<void(const MenuItem&)>> chosen;
};

void activated(GtkMenuItem*, gpointer data) {
  auto* activation = static_cast<Activation*>(data);
  (*activation->chosen)(activation->item);
}

void add_items(GtkWidget* shell, const std::vector<MenuItem>& items, GtkAccelGroup* accelerators,
               const std::shared_ptr<std::function<void(const MenuItem&)>>& chosen) {
  for (const auto& item : items) {
    GtkWidget* widget = gtk_menu_item_new_with_mnemonic(item.text.c_str());
    gtk_widget_set_sensitive(widget, item.enabled);
    // A submenu's own item gets no activation, so choosing it only opens the submenu.
    if (item.is_submenu) {
      GtkWidget* menu = gtk_menu_new();
      gtk_menu_set_accel_group(GTK_MENU(menu), accelerators);
      add_items(menu, item.submenu, accelerators, chosen);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), menu);
    } else {
      auto* activation = new Activation{item, chosen};
      g_signal_connect_data(widget, "activate", G_CALLBACK(activated), activation,
                            [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
                            GConnectFlags(0));
      guint key = 0;
      GdkModifierType modifiers{};
      // gtk_accelerator_parse leaves key at 0 when the text does not parse, so such items get no
      // shortcut.
      if (item.accelerator) gtk_accelerator_parse(item.accelerator->c_str(), &key, &modifiers);
      if (key != 0)
        gtk_widget_add_accelerator(widget, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
  }
}

}  // namespace

GtkWidget* build_menu_bar(const Menu& menu, GtkAccelGroup* accelerators,
                          std::function<void(const MenuItem&)> chosen) {
  GtkWidget* bar = gtk_menu_bar_new();
  add_items(bar, menu.items, accelerators,
            std::make_shared<std::function<void(const MenuItem&)>>(std::move(chosen)));
  return bar;
}

}  // namespace platform::webview
