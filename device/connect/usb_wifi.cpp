/*
 * Switches a phone that adb lists on USB to wireless debugging on port 5555, and proves that the
 * wireless endpoint reaches the same phone. usb_wifi checks the serial, the address text and the
 * USB listing before anything changes, then reads the phone's ro.serialno over the cable.
 * switch_attempt then runs tcpip, waits, connects, and reads the identity again through the
 * endpoint. Any failed attempt goes through fallback, which asks for USB only if the phone still
 * answers with the same identity on the cable, and which keeps only the attempt's retryable flag.
 */
#include "device/connect/usb_wifi.hpp"

#include <algorithm>
#include <thread>

#include "device/adb/adb.hpp"
#include "device/connect/connection.hpp"
#include "device/inspect/identity.hpp"
#include "device/connect/listing.hpp"
#include "device/adb/socket_address.hpp"

namespace device {
namespace {

using diagnostics::AppError;
using diagnostics::Result;

// A loopback address would reach this computer, never the phone.
Result<void> wifi_address(const std::string& endpoint_text) {
  const auto address = parse_socket_address(endpoint_text);
  if (!address || address->port != 5555 || address->loopback()) {
    return std::unexpected(AppError::from("请填写手机 Wi-Fi 地址，端口固定为 5555"));
  }
  return {};
}

Result<void> online_over_usb(const Runtime& runtime, std::string_view serial) {
  auto listed = devices(runtime);
  if (!listed) return std::unexpected(std::move(listed.error()));
  // Only an entry with this exact serial, on the usb transport and in state "device", counts. An
  // unauthorized phone, or the phone listed only over Wi-Fi, stops here before anything is sent to
  // it.
  const bool found = std::ranges::any_of(*listed, [&](const Device& entry) {
    return entry.serial == serial && entry.transport == "usb" && entry.status == "device";
  });
  if (!found) return std::unexpected(AppError::from("请先通过 USB 连接手机并允许调试授权"));
  return {};
}

Result<std::string> usb_identity(const Runtime& runtime, std::string_view serial) {
  auto identity = read_identity(runtime, serial);
  if (!identity) return identity;
  // An empty, "unknown" or over-long value could not tell this phone from another, so the switch
  // stops before tcpip is sent.
  if (!usable_identity(*identity)) return std::unexpected(AppError::from("无法确认手机身份，停止切换连接方式"));
  return identity;
}

Result<void> switch_attempt(const Runtime& runtime, const std::string& serial, const std::string& target,
                            const std::string& identity) {
  if (auto restarted = adb(runtime, {"-s", serial, "tcpip", "5555"}); !restarted) {
    return std::unexpected(std::move(restarted.error()));
  }
  std::this_thread::sleep_for(runtime.timing.usb_switch);  // the phone's debugging service restarts on TCP
  if (auto connected = connect(runtime, target); !connected) return connected;
  // Reading through the target rather than the USB serial is what shows that the wireless link
  // reaches this phone.
  auto wireless = read_identity(runtime, target);
  if (!wireless) return std::unexpected(std::move(wireless.error()));
  // The address may belong to another phone on the network.
  if (*wireless != identity) return std::unexpected(AppError::from("无线地址对应另一台设备，已停止切换"));
  return {};
}

// Only a phone still answering as itself on the cable is told to go back to USB.
bool back_on_usb(const Runtime& runtime, const std::string& serial, const std::string& identity) {
  auto again = read_identity(runtime, serial);
  // The && chain short-circuits: adb usb is sent only after the identity read succeeds and
  // matches, and a failing usb command also yields false.
  return again && *again == identity && adb(runtime, {"-s", serial, "usb"});
}

// The code and category are fixed. Only the message, which says whether USB mode was requested,
// and the caller's retryable flag vary.
AppError fallback(const Runtime& runtime, const std::string& serial, const std::string& identity, bool retryable) {
  const char* message =
      back_on_usb(runtime, serial, identity)
          ? "无线连接未通过同机校验，已请求恢复 USB 模式。请检查 Wi-Fi 地址、同一网络和系统支持情况后重试。"
          : "无线连接未完成，且未能确认恢复 USB 模式。请保留数据线，关闭再开启手机 USB 调试后重试。";
  return AppError("not_connected", "connect", message, retryable);
}

}  // namespace

Result<std::string> usb_wifi(const Runtime& runtime, std::string_view serial, std::string_view address) {
  if (auto valid = valid_serial(serial); !valid) return std::unexpected(std::move(valid.error()));
  auto target = endpoint(address);
  if (!target) return target;
  if (auto checked = wifi_address(*target); !checked) return std::unexpected(std::move(checked.error()));
  if (auto usb = online_over_usb(runtime, serial); !usb) return std::unexpected(std::move(usb.error()));
  const std::string usb_serial(serial);
  auto identity = usb_identity(runtime, usb_serial);
  if (!identity) return identity;
  auto attempt = switch_attempt(runtime, usb_serial, *target, *identity);
  // The attempt's own message is dropped; its retryable flag is the only part that reaches the
  // caller.
  if (!attempt) return std::unexpected(fallback(runtime, usb_serial, *identity, attempt.error().retryable));
  // Answers the endpoint text as endpoint() normalized it; for example,
  // "[fe80:0:0:0:0:0:0:1]:5555" comes back as "[fe80::1]:5555".
  return target;
}

}  // namespace device
