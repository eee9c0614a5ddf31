#pragma once
// The shell's own commands that every application has: events, the
// resource table and the updater. Facilities add theirs (process).
#include <string>
#include <utility>
#include <vector>

#include "platform/app/events.hpp"

namespace platform {

std::vector<std::pair<std::string, ShellCommand>> core_commands();

// The process facility: restart after the loop has ended (no exit command).
Facility process_facility();

}  // namespace platform
