#pragma once
// Moving a phone on the cable to wireless debugging on port 5555, proven to
// reach the same phone, or put back on USB when that fails.
#include <string>
#include <string_view>

#include "device/runtime.hpp"
#include "shell/diagnostics/app_error.hpp"

namespace device {

// Answers the endpoint text now connected.
diagnostics::Result<std::string> usb_wifi(const Runtime& runtime, std::string_view serial, std::string_view address);

}  // namespace device
