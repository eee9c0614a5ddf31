#pragma once
// One window of the configuration: a GTK window with the menu bar and a web
// view showing the shell's own page, kept on that page.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/app/context.hpp"
#include "platform/app/menu.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAccelGroup GtkAccelGroup;
typedef struct _WebKitWebView WebKitWebView;

namespace platform {
class App;
}

namespace platform::webview {

class WebContext;

class Window {
 public:
  Window(App& app, const WebContext& web, const WindowConfig& config, std::span<const std::uint8_t> icon);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  App& app() const { return app_; }
  const std::string& label() const { return label_; }
  WebKitWebView* view() const { return view_; }
  // True while the view shows a page the shell served itself.
  bool shows_own_page() const;

  void set_menu(const Menu& menu);
  void focus();

  // Events the page listens to; the listeners end with the page.
  std::uint64_t listen(std::string event);
  bool unlisten(const std::string& event, std::uint64_t id);
  void deliver_event(std::string_view event, const nlohmann::json& payload);
  void deliver_channel(std::uint64_t channel, const nlohmann::json& message);
  void forget_listeners();

 private:
  static void on_destroy(GtkWidget*, void* self);
  void perform(const MenuItem& item);
  void run_script(const std::string& script);

  App& app_;
  std::string label_;
  GtkWidget* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  GtkAccelGroup* accelerators_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::map<std::uint64_t, std::string> listeners_;
  std::uint64_t last_listener_ = 0;
};

}  // namespace platform::webview
