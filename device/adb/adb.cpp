/*
 * adb runs the program once through run_adb and hands the finished outcome to classify; a failure
 * of the runner itself is returned as it is, unjudged. shell checks the serial first, so a bad
 * serial never starts adb.
 */
#include "device/adb/adb.hpp"

namespace device {

diagnostics::Result<std::string> adb(const Runtime& runtime, const Args& args, std::optional<std::string_view> input) {
  auto outcome = run_adb(runtime, args, input);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return classify(args, *outcome);
}

// For serial "X" and {"pm", "path"} this gives {"-s", "X", "shell", "pm", "path"}.
Args shell_args(std::string_view serial, const Args& args) {
  Args full{"-s", std::string(serial), "shell"};
  full.insert(full.end(), args.begin(), args.end());
  return full;
}

diagnostics::Result<std::string> shell(const Runtime& runtime, std::string_view serial, const Args& args) {
  if (auto valid = valid_serial(serial); !valid) return std::unexpected(std::move(valid.error()));
  return adb(runtime, shell_args(serial, args));
}

}  // namespace device
