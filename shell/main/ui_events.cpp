/*
 * Sorts a page event name into one of two fixed lists and writes a success or error record with
 * duration 0 to the diagnostics log; names in neither list write nothing.
 */
#include "shell/main/ui_events.hpp"

#include <algorithm>
#include <array>

namespace shell {

void report_ui_event(diagnostics::Diagnostics& log, std::string_view event) {
  static constexpr std::array<std::string_view, 4> successes{"app_active", "help_open", "mode_usb", "mode_wireless"};
  static constexpr std::array<std::string_view, 3> failures{"frontend_error", "frontend_rejection", "vue_error"};
  if (std::ranges::find(successes, event) != successes.end()) {
    log.record(event, "success", std::nullopt, 0);
  } else if (std::ranges::find(failures, event) != failures.end()) {
    // Every failure name gets the same error value; only the operation name differs.
    log.record(event, "error", diagnostics::AppError("unexpected", "frontend", "界面异常", true), 0);
  }
}

}  // namespace shell
