/*
 * Applies one companion setting to the phone over the shell. The pair is validated first; the key
 * "battery" then edits the device-idle whitelist, and any other key sets the app-op of that name
 * to the value.
 */
#include "device/adb/adb.hpp"
#include "device/setup/change_item.hpp"
#include "device/setup/keys.hpp"

namespace device::setup {

diagnostics::Result<void> write(const Runtime& runtime, std::string_view serial, std::string_view key,
                                std::string_view value) {
  if (auto valid = validate(key, value); !valid) return valid;
  const std::string app(package);
  // Only the value "true" adds the package with "+"; any other battery value that passes
  // validation removes it with "-".
  const Args args = key == "battery" ? Args{"dumpsys", "deviceidle", "whitelist", (value == "true" ? "+" : "-") + app}
                                     : Args{"cmd", "appops", "set", app, std::string(key), std::string(value)};
  auto written = shell(runtime, serial, args);
  // On success the shell's output is dropped; only a failure is passed on.
  if (!written) return std::unexpected(written.error());
  return {};
}

}  // namespace device::setup
