#pragma once
// The page events that leave a record in the diagnostics log.
#include <string_view>

#include "shell/diagnostics/diagnostics.hpp"

namespace shell {

// Records one of the seven known events (duration 0); any other name is ignored.
void report_ui_event(diagnostics::Diagnostics& log, std::string_view event);

}  // namespace shell
