#pragma once
// The closed vocabularies of the operation record. A word matches only when
// it equals one of these byte for byte.
#include <array>
#include <string_view>

namespace diagnostics::vocabulary {

inline constexpr std::array<std::string_view, 25> operations{
    "app_start", "app_active", "app_exit", "brand_docs", "brand_download",
    "brand_website", "brand_community", "capability_probe", "devices", "discover",
    "pair", "connect", "usb_wifi", "mode_usb", "mode_wireless",
    "inspect_device", "change_setting", "restore_setting", "archive_backup", "frontend_error",
    "frontend_rejection", "vue_error", "help_open", "telemetry_check",
    "app_panic",  // reserved for an abnormal end of the program; nothing makes it
};

inline constexpr std::array<std::string_view, 4> results{"success", "error", "started", "panic"};

inline constexpr std::array<std::string_view, 21> codes{
    "ok", "busy", "offline", "unauthorized", "unsupported",
    "adb_missing", "adb_timeout", "adb_failed", "adb_unavailable", "pair_failed",
    "invalid_input", "not_connected", "state_conflict", "backup_conflict", "backup_io",
    "unknown_runtime", "permission_denied", "readback_mismatch", "output_limit", "network_unreachable",
    "unexpected",
};

inline constexpr std::array<std::string_view, 15> stages{
    "startup", "devices", "discovery", "pair", "connect",
    "validation", "identity", "runtime_probe", "configuration_read", "configuration_write",
    "readback", "backup", "frontend", "panic", "complete",
};

template <std::size_t N>
constexpr bool contains(const std::array<std::string_view, N>& words, std::string_view word) {
  for (auto w : words)
    if (w == word) return true;
  return false;
}

}  // namespace diagnostics::vocabulary
