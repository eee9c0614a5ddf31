#pragma once
// The adb runner: every exchange with a phone is one run of the adb program.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/runtime.hpp"
#include "platform/process/child.hpp"
#include "shell/diagnostics/app_error.hpp"

namespace device {

using Args = std::vector<std::string>;

// Runs Runtime.adb with `args` (an argument vector, never a shell), writes
// `input` plus a line feed when given, and answers the trimmed standard
// output or the classified failure: run_adb, then classify.
diagnostics::Result<std::string> adb(const Runtime& runtime, const Args& args,
                                     std::optional<std::string_view> input = std::nullopt);

// adb -s SERIAL shell ARGS..., after checking the serial.
diagnostics::Result<std::string> shell(const Runtime& runtime, std::string_view serial, const Args& args);

diagnostics::Result<void> valid_serial(std::string_view serial);

// The canonical endpoint text of an address and port.
diagnostics::Result<std::string> endpoint(std::string_view text);

// The two halves of adb(), for the one caller that must read a particular
// exit status itself before the usual judgement.

// What one finished run left behind, not yet judged.
struct AdbOutcome {
  std::string out;  // standard output, raw bytes
  std::string err;  // standard error, raw bytes
  platform::process::ExitStatus status;
};

// The stage every error of a call with these arguments carries.
std::string_view adb_stage(const Args& args);

// The arguments of device::shell for `serial` and the phone command `args`.
Args shell_args(std::string_view serial, const Args& args);

// One run to its end: fails only with the runner's own failures (start, time
// limit, input, reads, limits, wait); the process is always reaped.
diagnostics::Result<AdbOutcome> run_adb(const Runtime& runtime, const Args& args,
                                        std::optional<std::string_view> input = std::nullopt);

// The judgement of a finished run by its exit status and output markers.
diagnostics::Result<std::string> classify(const Args& args, const AdbOutcome& outcome);

}  // namespace device
