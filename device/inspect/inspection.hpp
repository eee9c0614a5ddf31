#pragma once
// What the program knows about one phone before it may touch the
// phantom-process setting: a snapshot, never cached between requests.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "device/runtime.hpp"
#include "device/inspect/strategy.hpp"  // validate_value
#include "shell/diagnostics/app_error.hpp"

namespace device {

struct Inspection {
  std::string serial;       // the adb serial of the request, not read from the phone
  std::string identity;     // ro.serialno: 1 to 64 bytes, never "unknown"
  std::string fingerprint;  // ro.build.fingerprint, never empty
  std::string model;
  std::string brand;
  std::string android;
  std::uint32_t sdk = 0;
  std::string value;     // as the phone printed it; "null" when unset, empty for "unsupported"
  std::string strategy;  // "limit", "monitor" or "unsupported"
  std::string target;    // what an apply writes; empty for "unsupported"
  bool can_restore = false;
  std::string backup_status;  // "none", "incomplete", "unreadable", "system_changed", "external_change", "available"
  std::string capability;     // "framework_detected", "unconfirmed" or "unsupported"
  std::string runtime_status; // "limit_confirmed" or "configuration_only"
  std::optional<std::uint32_t> framework_limit;
  std::optional<diagnostics::AppError> capability_error;

  bool operator==(const Inspection&) const = default;
};

// Generic object with the sixteen keys (byte-wise ordered); absent optionals are null.
nlohmann::json to_json(const Inspection& inspection);

// The `expected` a request carries back: an object (required keys, the rest
// optional, other keys ignored) or an array of the sixteen values. Works on an
// already parsed value; repeated keys are caught by platform::json::parse_strict.
std::expected<Inspection, std::string> read_inspection(const nlohmann::json& value);

// Reads the phone (eight adb calls, seven when unsupported) and its restore
// record. Call only while holding the operation lock; a failed capability
// probe is recorded in runtime.diagnostics as "capability_probe".
diagnostics::Result<Inspection> inspect(Runtime& runtime, std::string_view serial);

// The request "inspect_device": the inspection in its JSON form.
diagnostics::Result<nlohmann::json> inspect_device(Runtime& runtime, std::string_view serial);

}  // namespace device
