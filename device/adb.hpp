#pragma once
// The adb runner: every exchange with a phone is one run of the adb program.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/runtime.hpp"
#include "shell/diagnostics/app_error.hpp"

namespace device {

using Args = std::vector<std::string>;

// Runs Runtime.adb with `args` (an argument vector, never a shell), writes
// `input` plus a line feed when given, and answers the trimmed standard
// output or the classified failure.
diagnostics::Result<std::string> adb(const Runtime& runtime, const Args& args,
                                     std::optional<std::string_view> input = std::nullopt);

// adb -s SERIAL shell ARGS..., after checking the serial.
diagnostics::Result<std::string> shell(const Runtime& runtime, std::string_view serial, const Args& args);

diagnostics::Result<void> valid_serial(std::string_view serial);

// The canonical endpoint text of an address and port.
diagnostics::Result<std::string> endpoint(std::string_view text);

}  // namespace device
