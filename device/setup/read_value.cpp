/*
 * Reads one companion key's current value from the phone. The battery key is read from the
 * deviceidle whitelist, and the two app-op keys from cmd appops get for the package. Shell
 * failures return unchanged; any other key gets its own unknown-key error.
 */
#include "device/adb/adb.hpp"
#include "device/setup/phone_output.hpp"
#include "device/setup/setup.hpp"

namespace device::setup {

diagnostics::Result<std::string> read_value(const Runtime& runtime, std::string_view serial, std::string_view key) {
  if (key == "battery") {
    auto output = shell(runtime, serial, {"dumpsys", "deviceidle", "whitelist"});
    if (!output) return std::unexpected(output.error());
    return whitelist_value(*output);
  }
  if (key == "RUN_IN_BACKGROUND" || key == "RUN_ANY_IN_BACKGROUND") {
    auto output = shell(runtime, serial, {"cmd", "appops", "get", std::string(package), std::string(key)});
    if (!output) return std::unexpected(output.error());
    return appop_value(*output, key);
  }
  return std::unexpected(diagnostics::AppError::from("未知的后台设置项"));
}

}  // namespace device::setup
