#include "device/adb.hpp"
#include "device/setup/phone_output.hpp"
#include "device/setup/setup.hpp"

namespace device::setup {
namespace {

// The package manager answers a package that is not installed with no output
// and exit status 1, which the runner on its own would call a failed call.
// Only that exact answer means "not installed": the same status with any of
// the runner's failure markers (an unauthorized or offline phone, "error:",
// an exception, a refusal) stays the failure it is.
bool says_not_installed(const Args& args, const AdbOutcome& outcome) {
  if (outcome.status.code != 1) return false;
  auto verdict = classify(args, outcome);
  if (verdict || verdict.error().code != "adb_failed") return false;  // a marker of its own
  AdbOutcome as_clean_exit = outcome;
  as_clean_exit.status.code = 0;
  auto text = classify(args, as_clean_exit);  // refuses the remaining markers
  return text && text->empty();
}

}  // namespace

diagnostics::Result<bool> installed(const Runtime& runtime, std::string_view serial) {
  if (auto valid = valid_serial(serial); !valid) return std::unexpected(valid.error());
  const Args args = shell_args(serial, {"pm", "path", std::string(package)});
  auto outcome = run_adb(runtime, args);
  if (!outcome) return std::unexpected(outcome.error());
  if (says_not_installed(args, *outcome)) return false;
  auto text = classify(args, *outcome);
  if (!text) return std::unexpected(text.error());
  return lists_package(*text);
}

}  // namespace device::setup
