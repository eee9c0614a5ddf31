#pragma once
// A phone's identity: its "ro.serialno", the same over every transport.
#include <string>
#include <string_view>

#include "device/runtime.hpp"
#include "shell/diagnostics/app_error.hpp"

namespace device {

diagnostics::Result<std::string> read_identity(const Runtime& runtime, std::string_view serial);

// Empty, "unknown" and over-long values name no phone in particular.
bool usable_identity(std::string_view identity);

}  // namespace device
