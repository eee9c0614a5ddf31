/*
 * Accepts a serial of 1 to 256 bytes made only of ASCII letters, digits and "%-.:[]_"; this covers
 * USB, emulator, address and mDNS forms, and anything else gets the invalid-serial error.
 */
#include "device/adb/adb.hpp"

namespace device {
namespace {

bool serial_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '%' || c == '-' ||
         c == '.' || c == ':' || c == '[' || c == ']' || c == '_';
}

}  // namespace

diagnostics::Result<void> valid_serial(std::string_view serial) {
  bool valid = !serial.empty() && serial.size() <= 256;
  for (char c : serial) valid = valid && serial_byte(c);
  if (!valid) return std::unexpected(diagnostics::AppError::from("设备标识无效，请重新选择设备"));
  return {};
}

}  // namespace device
