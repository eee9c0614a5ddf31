#pragma once
// What start-up hands to the shell: the setup step and the handlers of menu
// choices, later launches and run events.
#include <expected>
#include <string>
#include <vector>

#include "platform/app/application.hpp"

namespace shell {

// On the main thread, once the window "main" exists and before any page
// command is served.
std::expected<void, std::string> setup_app(platform::App& app);

void handle_menu_event(platform::AppHandle& app, const platform::MenuEvent& event);

// On the single-instance thread, when a later launch hands over.
void focus_main_window(platform::AppHandle& app, std::vector<std::string> args, std::string cwd);

void handle_run_event(platform::AppHandle& app, const platform::RunEvent& event);

}  // namespace shell
