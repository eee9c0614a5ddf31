/*
 * Names the stage of an adb call from its argument list so that every error run_adb builds says
 * what kind of operation failed. Checks run in order and the first match wins: write words
 * anywhere, then getprop, then dumpsys, then the leading command word.
 */
#include <algorithm>

#include "device/adb/adb.hpp"

namespace device {

std::string_view adb_stage(const Args& args) {
  const auto has = [&](std::string_view word) { return std::find(args.begin(), args.end(), word) != args.end(); };
  // Checked before getprop and dumpsys, so e.g. "shell settings put global k v" is a write.
  if (has("put") || has("delete") || has("set")) return "configuration_write";
  if (has("+com.ombrix.plus") || has("-com.ombrix.plus")) return "configuration_write";
  if (has("getprop")) return "identity";
  // Must come before `args.front()`, which is undefined on an empty vector.
  if (args.empty()) return "configuration_read";
  if (has("dumpsys")) return "runtime_probe";
  // Only the leading word decides here, so {"-s", serial, "connect"} would not match "connect".
  const std::string& first = args.front();
  if (first == "connect") return "connect";
  if (first == "devices") return "devices";
  if (first == "pair") return "pair";
  if (first == "mdns") return "discovery";
  // Everything else, such as "-s serial shell cat big", is treated as a read.
  return "configuration_read";
}

}  // namespace device
