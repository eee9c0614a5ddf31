#pragma once
// The running application: the shell's side of AppHandle, its windows, the
// menu, the shell commands and the event loop.
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/app.hpp"
#include "platform/app/context.hpp"
#include "platform/app/events.hpp"
#include "platform/app/menu.hpp"
#include "platform/app/resource_table.hpp"

namespace platform::webview {
class Window;
class WebContext;
class ChannelSink;
struct Call;
}

namespace platform {

struct AppOptions {
  Context context;
  std::vector<std::string> args;  // as the process got them, program path first
  std::filesystem::path program_file;
  std::filesystem::path resource_dir;
  bool automation = false;        // let WebKitWebDriver drive the window
  SetupFn setup;
  MenuHandler menu_handler;
  CommandHandler command_handler;
  std::vector<Facility> facilities;
};

class App final : public AppHandle {
 public:
  explicit App(AppOptions options);
  ~App() override;

  StateStore& state() override { return state_; }
  bool emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) override;
  void focus_window(std::string_view label) override;
  std::filesystem::path resource_dir() const override { return options_.resource_dir; }
  std::filesystem::path data_dir() const override { return data_dir_; }
  void request_restart() override;

  const Context& context() const { return options_.context; }
  const std::vector<std::string>& args() const { return options_.args; }

  // The shell's default menu, for the program to adapt and install.
  Menu default_menu() const;
  // Installs `menu` as the application menu, shown by every window.
  void set_menu(Menu menu);

  // Sends an event to the pages of all windows; from any thread.
  void emit_all(std::string_view event, const nlohmann::json& payload);
  // Delivers one ordered message on a channel the page passed to a command.
  bool send_channel(std::string_view label, std::uint64_t channel, const nlohmann::json& message);
  ResourceTable& resources() { return *resources_; }
  // Listeners of a window's page; main thread only.
  std::optional<std::uint64_t> listen(std::string_view label, std::string event);
  bool unlisten(std::string_view label, const std::string& event, std::uint64_t id);
  // Initialises the facilities in order; the first failure ends the build.
  std::expected<void, std::string> init_facilities();

  // Runs the event loop; ends the process when the loop ends.
  [[noreturn]] void run(RunHandler handler);

  // Called by the windows, on the main thread.
  void dispatch(webview::Window& window, webview::Call call, std::shared_ptr<webview::ChannelSink> sink);
  void menu_chosen(const std::string& id);
  void window_closed(const std::string& label);

 private:
  void ready();
  void exit_loop();
  [[noreturn]] void finish();
  webview::Window* window(std::string_view label);

  AppOptions options_;
  std::filesystem::path data_dir_;
  StateStore state_;
  std::shared_ptr<ResourceTable> resources_;
  std::map<std::string, ShellCommand, std::less<>> shell_commands_;
  Menu menu_;
  std::unique_ptr<webview::WebContext> web_context_;
  std::map<std::string, std::unique_ptr<webview::Window>, std::less<>> windows_;
  RunHandler run_handler_;
  std::atomic<bool> restart_requested_{false};
  bool loop_running_ = false;
};

}  // namespace platform
