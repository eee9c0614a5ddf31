#pragma once
// Whether the phone's framework really manages phantom processes: its
// activity-manager settings dump names the limit it enforces.
#include <cstdint>
#include <optional>
#include <string_view>

#include "device/runtime.hpp"
#include "shell/diagnostics/app_error.hpp"

namespace device {

struct Capability {
  std::optional<std::uint32_t> framework_limit;
  std::optional<diagnostics::AppError> error;  // the probe failed; already recorded
};

// The first "max_phantom_processes=N" line that reads as a number.
std::optional<std::uint32_t> find_framework_limit(std::string_view dump);

// Runs the probe. A failure never ends the inspection: it is recorded in
// runtime.diagnostics as "capability_probe" and handed back.
Capability probe_capability(Runtime& runtime, std::string_view serial);

}  // namespace device
