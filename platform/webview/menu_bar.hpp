#pragma once
// A GTK menu bar made from the menu data.
#include <functional>

#include "platform/app/menu.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAccelGroup GtkAccelGroup;

namespace platform::webview {

// Builds the bar; accelerators go into `accelerators`. `chosen` runs on the
// main thread with the item that was activated.
GtkWidget* build_menu_bar(const Menu& menu, GtkAccelGroup* accelerators,
                          std::function<void(const MenuItem&)> chosen);

}  // namespace platform::webview
