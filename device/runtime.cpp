/*
 * Builds the device runtime from an adb path and a data directory, deriving the backups folder and
 * diagnostics location, and hands out the operation lock by one non-blocking try.
 */
#include "device/runtime.hpp"

namespace device {

Runtime::Runtime(std::filesystem::path adb, const std::filesystem::path& data_dir, Timing timing)
    : adb(std::move(adb)),
      backups(data_dir / "backups"),
      diagnostics(data_dir),
      timeout(timing.adb_timeout),
      timing(timing),
      operation_(platform::tasks::TryLock::make()) {}

diagnostics::Result<OperationGuard> Runtime::reserve_operation() {
  if (auto guard = operation_->try_lock()) return std::move(*guard);
  return std::unexpected(diagnostics::AppError(
      "busy", "validation", "设备操作或更新安装正在进行，请完成后重试", true));
}

}  // namespace device
