/*
 * Start-up and event hooks. setup_app renames the help submenu and appends a check-updates item,
 * then builds the runtime from the bundled adb under the resource directory and the data
 * directory, starts analytics, logs app_start and registers the runtime. Check-updates menu
 * choices go to window main, later launches focus it, and exit logs app_exit once a runtime
 * exists.
 */
#include "shell/main/lifecycle.hpp"

#include <memory>
#include <optional>

#include "device/runtime.hpp"
#include "platform/app/menu.hpp"
#include "telemetry/analytics/analytics.hpp"

namespace shell {

std::expected<void, std::string> setup_app(platform::App& app) {
  platform::Menu menu = app.default_menu();
  if (auto* help = menu.find(platform::help_submenu_id); help && help->is_submenu) {
    help->text = "帮助";
    help->submenu.push_back(platform::menu_item("check-updates", "检查更新"));
  }
  app.set_menu(std::move(menu));

  auto resources = app.resource_dir();
  // Failing here registers no runtime, so a later exit event records nothing.
  if (resources.empty()) return std::unexpected(std::string("the resource directory is unknown"));
  auto adb = resources / "platform-tools" / "adb";
  auto data_dir = app.data_dir();

  auto runtime = std::make_shared<device::Runtime>(adb, data_dir);
  runtime->diagnostics.set_analytics(analytics::Analytics::start(data_dir));
  runtime->diagnostics.record("app_start", "success", std::nullopt, 0);
  app.state().manage(runtime);
  return {};
}

void handle_menu_event(platform::AppHandle& app, const platform::MenuEvent& event) {
  if (event.id == "check-updates") app.emit_to("main", "check-updates", nullptr);
}

void focus_main_window(platform::AppHandle& app, std::vector<std::string>, std::string) {
  app.focus_window("main");
}

void handle_run_event(platform::AppHandle& app, const platform::RunEvent& event) {
  if (event.kind != platform::RunEvent::Kind::exit) return;
  if (auto runtime = app.state().get<device::Runtime>())
    runtime->diagnostics.record("app_exit", "success", std::nullopt, 0);
}

}  // namespace shell
