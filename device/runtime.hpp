#pragma once
// The registered state of the device subsystem.
#include <chrono>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/tasks/try_lock.hpp"
#include "shell/diagnostics/app_error.hpp"
#include "shell/diagnostics/diagnostics.hpp"

namespace device {

struct Request;

// The waits of device work. Shipped values are the defaults; tests shorten
// them through the constructor, never by changing these.
struct Timing {
  std::chrono::milliseconds adb_timeout{20000};       // one adb run
  std::chrono::milliseconds connect_poll{300};        // between listing polls after "connect"
  std::chrono::milliseconds pair_search{400};         // between searches for a paired phone
  std::chrono::milliseconds usb_switch{1000};         // after "tcpip 5555"
};

using OperationGuard = platform::tasks::TryLockGuard;

class Runtime {
 public:
  Runtime(std::filesystem::path adb, const std::filesystem::path& data_dir, Timing timing = {});
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // One try of the operation lock; "busy" when it is held.
  diagnostics::Result<OperationGuard> reserve_operation();

  // Runs one request; every action but "connection_status" under the lock.
  diagnostics::Result<nlohmann::json> execute(const Request& request);

  std::filesystem::path adb;
  std::filesystem::path backups;
  diagnostics::Diagnostics diagnostics;
  std::chrono::milliseconds timeout;
  Timing timing;

 private:
  std::shared_ptr<platform::tasks::TryLock> operation_;
};

}  // namespace device
