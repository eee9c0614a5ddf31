/*
 * Shows one page in a GTK window: a vertical box with an optional menu bar above a WebKit view.
 * The injected bridge posts command calls, which parse_call reads and which go to the App along
 * with a ChannelSink. Events and channel messages return by evaluating calls into
 * window.__OMBRIX__, and events are sent only while the page listens for them. Navigation stays on
 * the shell's own pages, and listener ids are dropped on each new document. Closing flows through
 * GTK's destroy signal to on_destroy and App::window_closed.
 */
#include "platform/webview/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <utility>

#include "platform/app/application.hpp"
#include "platform/json/strict.hpp"
#include "platform/webview/bridge_script.hpp"
#include "platform/webview/channel.hpp"
#include "platform/webview/menu_bar.hpp"
#include "platform/webview/web_context.hpp"

namespace platform::webview {
namespace {

// Only the shell's own pages may be shown; anything else (links, file drops,
// foreign frames) is refused, and no second window is ever opened.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // FALSE leaves other decisions, such as responses, to WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && is_own_page(uri))
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Returning no view from "create" keeps WebKit from opening one.
GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Keep the editing items of the context menu; navigation items make no
// sense for a built-in page.
gboolean context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  bool useful = false;
  for (GList* node = webkit_context_menu_get_items(menu); node;) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    // Advance before removing, since removal takes the item out of the list being walked.
    node = node->next;
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
        webkit_context_menu_remove(menu, item);
        break;
      default:
        useful = useful || !webkit_context_menu_item_is_separator(item);
        break;
    }
  }
  // TRUE suppresses the menu, so when only separators or nothing remain, no menu is shown.
  return !useful;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<Window*>(data);
  // The sink is made first so that every refusal below answers through it; make_shared is needed
  // for ChannelSink::dropped.
  auto sink = std::make_shared<ChannelSink>(reply, jsc_value_get_context(message));
  if (!jsc_value_is_string(message)) {
    sink->refuse("unreadable command call: expected a text");
    return TRUE;
  }
  char* text = jsc_value_to_string(message);
  // The Call owns its parsed data, so the text can be freed right after.
  auto call = parse_call(text);
  g_free(text);
  if (!call) {
    sink->refuse(call.error());
    return TRUE;
  }
  // TRUE tells WebKit the message is handled; the reply comes through the sink, which now belongs
  // to the App.
  window->app().dispatch(*window, std::move(*call), std::move(sink));
  return TRUE;
}

void page_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A committed load is a new document whose bridge has no listeners yet, so the old ids are
  // dropped.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Window*>(data)->forget_listeners();
}

// A page's window.close() destroys the GTK window, which then ends in on_destroy.
void view_closed(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

GdkPixbuf* icon_pixbuf(std::span<const std::uint8_t> icon) {
  // Any other size gives no icon. The pixels are wrapped, not copied, so the icon bytes must
  // outlive the pixbuf.
  if (icon.size() != icon_bytes) return nullptr;
  int side = static_cast<int>(icon_side);
  return gdk_pixbuf_new_from_data(icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, side, side, side * 4, nullptr, nullptr);
}

WebKitWebView* make_view(const WebContext& web, WebKitUserContentManager* content) {
  // The view uses the shared context and the content manager that holds the bridge script and the
  // message handler.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web.get(), "user-content-manager",
                                            content, "is-controlled-by-automation", web.automation(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // The web inspector is off; JavaScript is on because the bridge depends on it.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, TRUE);
  return view;
}

}  // namespace

Window::Window(App& app, const WebContext& web, const WindowConfig& config, std::span<const std::uint8_t> icon)
    : app_(app), label_(config.label) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), config.width, config.height);
  GdkGeometry hints{.min_width = config.min_width, .min_height = config.min_height};
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window_), config.resizable);
  if (GdkPixbuf* pixbuf = icon_pixbuf(icon)) {
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
    g_object_unref(pixbuf);
  }
  // The window has one accelerator group, and every menu bar set later registers its shortcuts in
  // it.
  accelerators_ = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators_);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The script is injected at document start into the top frame only, so window.__OMBRIX__ exists
  // before the page's own scripts and never inside frames.
  WebKitUserScript* script = webkit_user_script_new(
      std::string(bridge_script).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  std::string handler(message_handler_name);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
  // The detailed signal name limits this handler to messages posted to that one handler name.
  g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(on_message), this);

  view_ = make_view(web, content);
  // The view now holds the content manager, so this reference can go.
  g_object_unref(content);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(view_, "create", G_CALLBACK(refuse_new_view), nullptr);
  g_signal_connect(view_, "context-menu", G_CALLBACK(context_menu), nullptr);
  g_signal_connect(view_, "load-changed", G_CALLBACK(page_load), this);
  g_signal_connect(view_, "close", G_CALLBACK(view_closed), window_);

  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Packing the view at the end puts a menu bar packed at the start later above it.
  gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  webkit_web_view_load_uri(view_, (std::string(page_origin) + config.page).c_str());
  gtk_widget_show_all(window_);
  // A window the user just opened takes the keyboard at once; without a
  // window manager nothing else would give it the focus.
  gtk_window_present(GTK_WINDOW(window_));
}

// window_ is cleared before the destroy, so on_destroy sees null and does not report the close to
// the App again.
Window::~Window() {
  if (window_) {
    GtkWidget* window = std::exchange(window_, nullptr);
    gtk_widget_destroy(window);
  }
  g_object_unref(accelerators_);
}

void Window::on_destroy(GtkWidget*, void* data) {
  auto* self = static_cast<Window*>(data);
  // Null means ~Window started the destroy, and the App must not hear of it.
  if (!self->window_) return;
  // Cleared first because window_closed may delete this object; nothing touches self after that
  // call.
  self->window_ = nullptr;
  self->app_.window_closed(self->label_);  // may delete self
}

// The URI is null before any load; otherwise it is the view's current URI, checked against the own
// origin.
bool Window::shows_own_page() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri && is_own_page(uri);
}

void Window::set_menu(const Menu& menu) {
  // Destroying the old bar also frees its Activations.
  if (menu_bar_) gtk_widget_destroy(menu_bar_);
  menu_bar_ = build_menu_bar(menu, accelerators_, [this](const MenuItem& item) { perform(item); });
  gtk_box_pack_start(GTK_BOX(box_), menu_bar_, FALSE, FALSE, 0);
  // show_all in the constructor has already run, so the new bar needs its own.
  gtk_widget_show_all(menu_bar_);
}

void Window::perform(const MenuItem& item) {
  auto edit = [this](const char* command) { webkit_web_view_execute_editing_command(view_, command); };
  switch (item.action) {
    case MenuAction::none: app_.menu_chosen(item.id); break;
    case MenuAction::undo: edit(WEBKIT_EDITING_COMMAND_UNDO); break;
    case MenuAction::redo: edit(WEBKIT_EDITING_COMMAND_REDO); break;
    case MenuAction::cut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
    case MenuAction::copy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
    case MenuAction::paste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
    case MenuAction::select_all: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case MenuAction::minimize: gtk_window_iconify(GTK_WINDOW(window_)); break;
    case MenuAction::maximize:
      if (gtk_window_is_maximized(GTK_WINDOW(window_)))
        gtk_window_unmaximize(GTK_WINDOW(window_));
      else
        gtk_window_maximize(GTK_WINDOW(window_));
      break;
    // This acts like the title bar's close button rather than destroying the window at once.
    case MenuAction::close_window: gtk_window_close(GTK_WINDOW(window_)); break;
    case MenuAction::about: {
      const auto& config = app_.context().config;
      gtk_show_about_dialog(GTK_WINDOW(window_), "program-name", config.product_name.c_str(), "version",
                            config.version.c_str(), "comments", config.description.c_str(), nullptr);
      break;
    }
  }
}

void Window::focus() {
  // Hidden or destroyed windows are left alone; an unrealized window has no GdkWindow yet.
  if (!window_ || !gtk_widget_get_visible(window_)) return;
  if (GdkWindow* surface = gtk_widget_get_window(window_)) gdk_window_focus(surface, GDK_CURRENT_TIME);
}

// Ids start at 1 and keep counting across page loads, so an id is never reused within this window.
std::uint64_t Window::listen(std::string event) {
  listeners_.emplace(++last_listener_, std::move(event));
  return last_listener_;
}

// Both the id and the event name must match; otherwise nothing is removed and false comes back.
bool Window::unlisten(const std::string& event, std::uint64_t id) {
  auto it = listeners_.find(id);
  if (it == listeners_.end() || it->second != event) return false;
  listeners_.erase(it);
  return true;
}

void Window::forget_listeners() { listeners_.clear(); }

void Window::deliver_event(std::string_view event, const nlohmann::json& payload) {
  // One script per event: the bridge script hands it to each of the page's listeners.
  if (std::ranges::none_of(listeners_, [&](const auto& entry) { return entry.second == event; })) return;
  // Both arguments are JSON, which is valid JavaScript: event "tick" with payload {"n":1} runs
  // window.__OMBRIX__.__event("tick",{"n":1}).
  run_script("window.__OMBRIX__.__event(" + json::dump(nlohmann::json(std::string(event))) + "," +
             json::dump(payload) + ")");
}

void Window::deliver_channel(std::uint64_t channel, const nlohmann::json& message) {
  // Sent without a listener check; the bridge ignores an unknown channel id.
  run_script("window.__OMBRIX__.__channel(" + std::to_string(channel) + "," + json::dump(message) + ")");
}

void Window::run_script(const std::string& script) {
  // There is no callback, so the result and any script error are dropped.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace platform::webview
