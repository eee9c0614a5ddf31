#include "shell/main/update_lock.hpp"

namespace shell {

diagnostics::Result<void> lock_for_update(device::Runtime& runtime, UpdateInstallation& installation) {
  // Held across the try, so two calls cannot both reserve.
  std::lock_guard lock(installation.mutex);
  if (installation.guard) return {};
  auto guard = runtime.reserve_operation();
  if (!guard) return std::unexpected(guard.error());
  installation.guard = std::move(*guard);
  return {};
}

void unlock_after_update(UpdateInstallation& installation) {
  std::lock_guard lock(installation.mutex);
  installation.guard.reset();
}

}  // namespace shell
