#include "device/adb/adb.hpp"
#include "device/setup/phone_output.hpp"
#include "device/setup/setup.hpp"
#include "platform/text/unicode.hpp"

namespace device::setup {
namespace {

// What adb itself prints when it had to start its server first; it says
// nothing about the phone.
bool server_notice(std::string_view line) {
  return line.starts_with("* daemon not running; starting now at ") || line == "* daemon started successfully";
}

bool silent_but_for_server_notices(std::string_view err) {
  while (!err.empty()) {
    const std::size_t end = err.find('\n');
    std::string_view line = err.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!platform::text::trim_unicode(line).empty() && !server_notice(line)) return false;
    err = end == std::string_view::npos ? std::string_view() : err.substr(end + 1);
  }
  return true;
}

// The package manager answers a package that is not installed with no output
// at all and exit status 1. The same status with any text is something else:
// a phone that went away ("adb: device '…' not found"), a broken package
// service, a refusal; the runner judges those.
bool says_not_installed(const AdbOutcome& outcome) {
  return outcome.status.code == 1 && platform::text::trim_unicode(outcome.out).empty() &&
         silent_but_for_server_notices(outcome.err);
}

}  // namespace

diagnostics::Result<bool> installed(const Runtime& runtime, std::string_view serial) {
  if (auto valid = valid_serial(serial); !valid) return std::unexpected(valid.error());
  const Args args = shell_args(serial, {"pm", "path", std::string(package)});
  auto outcome = run_adb(runtime, args);
  if (!outcome) return std::unexpected(outcome.error());
  if (says_not_installed(*outcome)) return false;
  auto text = classify(args, *outcome);
  if (!text) return std::unexpected(text.error());
  return lists_package(*text);
}

}  // namespace device::setup
