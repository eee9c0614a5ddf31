/*
 * Opens a settings screen on the phone's display. Each public function passes an intent to
 * open_screen. open_screen first re-inspects the phone through verify_identity and then runs am
 * start with that intent on the serial it found.
 */
#include "device/setup/screens.hpp"

#include "device/adb/adb.hpp"
#include "device/setup/setup.hpp"

namespace device::setup {
namespace {

// Only the phone the page shows, with the companion app on it, is sent to a screen.
diagnostics::Result<void> open_screen(Runtime& runtime, const Inspection& expected, Args intent) {
  auto current = verify_identity(runtime, expected);
  if (!current) return std::unexpected(current.error());
  // The intent's first word follows -a as the action; any further words, such as -d and a package
  // URI, come after it.
  Args args{"am", "start", "--activity-clear-top", "-a"};
  args.insert(args.end(), intent.begin(), intent.end());
  auto started = shell(runtime, current->serial, args);
  // A start the phone refuses is returned as an error instead of being ignored.
  if (!started) return std::unexpected(started.error());
  return {};
}

}  // namespace

diagnostics::Result<void> open_app_settings(Runtime& runtime, const Inspection& expected) {
  return open_screen(runtime, expected,
                     {"android.settings.APPLICATION_DETAILS_SETTINGS", "-d", "package:" + std::string(package)});
}

diagnostics::Result<void> open_developer_settings(Runtime& runtime, const Inspection& expected) {
  return open_screen(runtime, expected, {"android.settings.APPLICATION_DEVELOPMENT_SETTINGS"});
}

}  // namespace device::setup
