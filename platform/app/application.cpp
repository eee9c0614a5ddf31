/*
 * Implements the running application. It owns the windows, the web context, the menu and the shell
 * command table, and it does all window work on the main loop. Calls from other threads post a
 * task that looks the window up by label when it runs, so a window closed in the meantime is
 * skipped. run() starts the loop and ready() builds the windows inside it; when the loop ends,
 * finish() tears everything down in order and ends the process.
 */
#include "platform/app/application.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/app/directories.hpp"
#include "platform/app/main_thread.hpp"
#include "platform/app/restart.hpp"
#include "platform/app/shell_commands.hpp"
#include "platform/updater/package_file.hpp"
#include "platform/webview/channel.hpp"
#include "platform/webview/permissions.hpp"
#include "platform/webview/web_context.hpp"
#include "platform/webview/window.hpp"

namespace platform {
namespace {

// A label the configuration never had: nothing is posted for it.
bool configured(const Context& context, std::string_view label) {
  // Checks the configured window list, not windows_, so it can run on any thread. A configured but
  // closed window still counts, and the posted task then finds nothing.
  const auto& windows = context.config.windows;
  return std::ranges::find(windows, label, &WindowConfig::label) != windows.end();
}

}  // namespace

App::App(AppOptions options)
    : options_(std::move(options)),
      data_dir_(data_dir_for(options_.context.config.identifier)),
      resources_(std::make_shared<ResourceTable>()),
      menu_(platform::default_menu(options_.context.config.product_name)) {
  // Registers the resource table in the state store, so code holding only the state store can
  // reach it.
  state_.manage(resources_);
  // Core commands are entered first. emplace keeps the first entry under a name, so a facility
  // command with a name already taken is ignored.
  for (auto& [name, command] : core_commands()) shell_commands_.emplace(name, command);
  for (auto& facility : options_.facilities)
    for (auto& [name, command] : facility.commands) shell_commands_.emplace(name, command);
}

App::~App() = default;

std::expected<void, std::string> App::init_facilities() {
  // Facilities without an init are skipped. The first failure stops the rest and is prefixed with
  // that facility's name.
  for (auto& facility : options_.facilities)
    if (facility.init)
      if (auto done = facility.init(*this); !done) return std::unexpected(facility.name + ": " + done.error());
  return {};
}

bool App::emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) {
  if (!configured(options_.context, label)) return false;
  // Label, event and payload are copied into the task, because the caller's views may not live
  // until the main loop runs it.
  post_to_main([this, label = std::string(label), event = std::string(event), payload] {
    if (auto* target = window(label)) target->deliver_event(event, payload);
  });
  return true;
}

void App::emit_all(std::string_view event, const nlohmann::json& payload) {
  post_to_main([this, event = std::string(event), payload] {
    // There is no label check here; the event reaches whichever windows exist when the task runs.
    for (auto& [label, target] : windows_) target->deliver_event(event, payload);
  });
}

bool App::send_channel(std::string_view label, std::uint64_t channel, const nlohmann::json& message) {
  if (!configured(options_.context, label)) return false;
  post_to_main([this, label = std::string(label), channel, message] {
    if (auto* target = window(label)) target->deliver_channel(channel, message);
  });
  return true;
}

void App::focus_window(std::string_view label) {
  post_to_main([this, label = std::string(label)] {
    if (auto* target = window(label)) target->focus();
  });
}

void App::request_restart() {
  // The flag is set before the loop is asked to stop, so finish() sees it. It is atomic because
  // this may be called from any thread.
  restart_requested_ = true;
  post_to_main([this] { exit_loop(); });
}

Menu App::default_menu() const { return platform::default_menu(options_.context.config.product_name); }

void App::set_menu(Menu menu) {
  menu_ = std::move(menu);
  // A menu set before run() is stored in menu_ and given to each window as ready() creates it.
  for (auto& [label, target] : windows_) target->set_menu(menu_);
}

std::optional<std::uint64_t> App::listen(std::string_view label, std::string event) {
  auto* target = window(label);
  if (!target) return std::nullopt;
  return target->listen(std::move(event));
}

bool App::unlisten(std::string_view label, const std::string& event, std::uint64_t id) {
  auto* target = window(label);
  return target && target->unlisten(event, id);
}

webview::Window* App::window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void App::dispatch(webview::Window& caller, webview::Call call, std::shared_ptr<webview::ChannelSink> sink) {
  const auto& context = options_.context;
  const std::string& command = call.command;
  bool own_page = caller.shows_own_page();
  // A dotted name is a shell command. It must be permitted for this window and page, be present in
  // the table and carry no repeated keys. Any other name goes to the program's handler, and only
  // from the program's own page in a window matching program_command_windows.
  if (command.find('.') != std::string::npos) {
    if (!webview::permitted(context.permissions, command, caller.label(), own_page))
      return sink->refuse("command " + command + " not allowed by the page permissions");
    auto found = shell_commands_.find(command);
    if (found == shell_commands_.end())
      return sink->refuse("command " + command + " is not available in this program");
    // The shell's own commands read every value they are given.
    if (!call.repeated.empty()) {
      return sink->refuse("invalid args for command " + command + ": " +
                          json::duplicate_field(call.repeated.first_key()));
    }
    return found->second(*this, Caller{caller.label()}, Invocation{command, std::move(call.args), Resolver(sink)});
  }
  if (!own_page || !webview::label_matches(context.program_command_windows, caller.label()))
    return sink->refuse("command " + command + " not allowed from this page");
  // A missing handler, or one that returns false, makes the call refused as unknown.
  if (!options_.command_handler ||
      !options_.command_handler(*this,
                                Invocation{command, std::move(call.args), Resolver(sink), std::move(call.repeated)}))
    sink->refuse("unknown command " + command);
}

void App::menu_chosen(const std::string& id) {
  if (options_.menu_handler) options_.menu_handler(*this, MenuEvent{id});
}

void App::window_closed(const std::string& label) {
  windows_.erase(label);
  // Closing the last window ends the loop, which leads on to finish().
  if (windows_.empty()) exit_loop();
}

void App::exit_loop() {
  // The guard calls gtk_main_quit only while gtk_main is running, so a second request, or one made
  // after the loop has ended, does nothing.
  if (!loop_running_) return;
  loop_running_ = false;
  gtk_main_quit();
}

void App::ready() {
  const auto& identifier = options_.context.config.identifier;
  web_context_ = std::make_unique<webview::WebContext>(
      options_.context,
      webview::WebContextOptions{
          .storage_dir = data_dir_ / "webview",
          .cache_dir = cache_dir_for(identifier) / "webview",
          .automation = options_.automation,
          .product_name = options_.context.config.product_name,
          .version = options_.context.package.version,
          .automation_view = [this]() -> WebKitWebView* {
            // The main window is looked up each time it is asked for, so the answer is null once
            // that window has closed.
            auto* target = window("main");
            return target ? target->view() : nullptr;
          },
      });
  for (const auto& config : options_.context.config.windows) {
    auto created = std::make_unique<webview::Window>(*this, *web_context_, config, options_.context.icon);
    created->set_menu(menu_);
    windows_.emplace(config.label, std::move(created));
  }
  if (options_.setup) {
    // A failed setup flushes its message and ends the process at once with code 101, skipping
    // finish() and the facilities' cleanup.
    if (auto done = options_.setup(*this); !done) {
      std::fprintf(stderr, "setting up %s failed: %s\n", options_.context.config.product_name.c_str(),
                   done.error().c_str());
      std::fflush(nullptr);
      _exit(101);
    }
  }
  if (run_handler_) run_handler_(*this, RunEvent{RunEvent::Kind::ready});
}

void App::run(RunHandler handler) {
  run_handler_ = std::move(handler);
  // ready() is posted so that it runs inside gtk_main. loop_running_ is set before gtk_main, so an
  // exit_loop from that first task still stops the loop.
  post_to_main([this] { ready(); });
  loop_running_ = true;
  gtk_main();
  loop_running_ = false;
  // The exit event is sent after the loop has returned, while the windows still exist; finish()
  // removes them.
  if (run_handler_) run_handler_(*this, RunEvent{RunEvent::Kind::exit, 0});
  finish();
}

void App::finish() {
  // Windows go before the web context they were built on, then the resources and the packages;
  // facilities are cleaned up in reverse order, last added first.
  windows_.clear();
  web_context_.reset();
  resources_->clear();
  // A package still being downloaded belongs to its task, not to the table.
  updater::remove_packages_at_exit();
  for (auto it = options_.facilities.rbegin(); it != options_.facilities.rend(); ++it)
    if (it->cleanup) it->cleanup();
  std::fflush(nullptr);
  // The bus name is free again (the facilities are cleaned up), so the new
  // process becomes the running instance; this one ends either way, and
  // silently: standard error is kept for start-up failures and analytics.
  if (restart_requested_) (void)start_detached(options_.program_file, options_.args);
  // _exit skips static destructors and atexit handlers, which is why all output streams are
  // flushed beforehand.
  _exit(0);
}

}  // namespace platform
