/*
 * Reads ro.serialno through adb shell and judges whether the value can tell one phone from
 * another.
 */
#include "device/inspect/identity.hpp"

#include "device/adb/adb.hpp"

namespace device {

diagnostics::Result<std::string> read_identity(const Runtime& runtime, std::string_view serial) {
  return shell(runtime, serial, {"getprop", "ro.serialno"});
}

bool usable_identity(std::string_view identity) {
  // The bound of 64 is inclusive: a 64-byte value passes and a 65-byte value fails.
  return !identity.empty() && identity.size() <= 64 && identity != "unknown";
}

}  // namespace device
