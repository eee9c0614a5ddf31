#pragma once
// Holds the device operation lock on behalf of an update installation.
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "device/runtime.hpp"
#include "shell/diagnostics/app_error.hpp"

// Registered empty before the application is built; never replaced.
struct UpdateInstallation {
  std::mutex mutex;                             // the update lock
  std::optional<device::OperationGuard> guard;  // present while an installation holds the lock
};

namespace shell {

// Takes the operation lock for the installation, or keeps the hold it has.
diagnostics::Result<void> lock_for_update(device::Runtime& runtime, UpdateInstallation& installation);

// Gives the hold back; never fails.
void unlock_after_update(UpdateInstallation& installation);

}  // namespace shell
