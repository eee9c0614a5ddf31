#include <thread>

#include "device/adb/adb.hpp"
#include "device/connect/connection.hpp"

namespace device {
namespace {

// Whether a listing shows this endpoint online; a listing error ends the wait.
diagnostics::Result<bool> online(const Runtime& runtime, const std::string& endpoint_text) {
  auto listed = devices(runtime);
  if (!listed) return std::unexpected(std::move(listed.error()));
  for (const Device& entry : *listed) {
    if (entry.serial == endpoint_text && entry.status == "device") return true;
  }
  return false;
}

}  // namespace

diagnostics::Result<void> connect(const Runtime& runtime, std::string_view address) {
  auto target = endpoint(address);
  if (!target) return std::unexpected(std::move(target.error()));
  auto said = adb(runtime, {"connect", *target});
  if (!said) return std::unexpected(std::move(said.error()));
  // "already connected to" counts too: the connection exists either way.
  if (said->find("connected to") == std::string::npos) {
    return std::unexpected(diagnostics::AppError::from("尚未连接，请使用无线调试主页的连接端口"));
  }
  // adb answers before the phone has accepted the connection; give it time to come online.
  for (int poll = 0; poll < 5; ++poll) {
    auto seen = online(runtime, *target);
    if (!seen) return std::unexpected(std::move(seen.error()));
    if (*seen) return {};
    std::this_thread::sleep_for(runtime.timing.connect_poll);
  }
  return std::unexpected(
      diagnostics::AppError("not_connected", "connect", "已发送连接请求，但设备尚未在线，请刷新或检查调试授权", true));
}

}  // namespace device
