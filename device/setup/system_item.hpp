#pragma once
// The checklist item "system": the phantom-process setting as the inspection
// saw it and, from API level 34, the monitor switch of the developer options.
#include <optional>
#include <string>
#include <string_view>

#include "device/inspect/inspection.hpp"
#include "device/runtime.hpp"
#include "device/setup/setup.hpp"

namespace device::setup {

// The API level from which the switch decides the item.
inline constexpr std::uint32_t switch_level = 34;

// "true" or "false"; nothing when the switch cannot be read, which the item
// shows instead of failing the report.
std::optional<std::string> read_monitor_switch(const Runtime& runtime, std::string_view serial);

// `monitor_switch` is read only for API levels from `switch_level`; below it
// it is not looked at.
Item system_item(const Inspection& inspection, const std::optional<std::string>& monitor_switch);

}  // namespace device::setup
