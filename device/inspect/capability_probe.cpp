/*
 * Reads the phone's activity-manager settings dump through adb shell and scans it line by line for
 * the phantom-process limit. A failed read is recorded in diagnostics and returned as the error
 * half of Capability, with no limit.
 */
#include "device/inspect/capability_probe.hpp"

#include "device/adb/adb.hpp"
#include "device/inspect/strategy.hpp"
#include "platform/text/unicode.hpp"

namespace device {

std::optional<std::uint32_t> find_framework_limit(std::string_view dump) {
  constexpr std::string_view prefix = "max_phantom_processes=";
  while (!dump.empty()) {
    const auto end = dump.find('\n');
    std::string_view line = dump.substr(0, end);
    // On the last line, find returns npos and dump becomes empty, which ends the loop after this
    // line.
    dump = end == std::string_view::npos ? std::string_view{} : dump.substr(end + 1);
    line = platform::text::trim_unicode(line);
    if (!line.starts_with(prefix)) continue;
    // A line with the prefix but no readable number is skipped, so a later line can still supply
    // the limit.
    if (auto limit = read_decimal_u32(platform::text::trim_unicode(line.substr(prefix.size())))) return limit;
  }
  return std::nullopt;
}

Capability probe_capability(Runtime& runtime, std::string_view serial) {
  auto dump = shell(runtime, serial, {"dumpsys", "activity", "settings"});
  if (!dump) {
    runtime.diagnostics.record("capability_probe", "error", dump.error(), 0);
    return {std::nullopt, dump.error()};
  }
  return {find_framework_limit(*dump), std::nullopt};
}

}  // namespace device
