#pragma once
// Opening a settings screen on the phone's display for what only the user
// can change there.
#include "device/inspect/inspection.hpp"
#include "device/runtime.hpp"
#include "shell/diagnostics/app_error.hpp"

namespace device::setup {

// The companion app's details screen.
diagnostics::Result<void> open_app_settings(Runtime& runtime, const Inspection& expected);

// The developer options.
diagnostics::Result<void> open_developer_settings(Runtime& runtime, const Inspection& expected);

}  // namespace device::setup
