/*
 * Checks user-typed address text and returns it in canonical form, with one message for text that
 * does not parse and another for an address that parses but cannot be connected to.
 */
#include "device/adb/adb.hpp"
#include "device/adb/socket_address.hpp"

namespace device {

diagnostics::Result<std::string> endpoint(std::string_view text) {
  const auto address = parse_socket_address(text);
  if (!address) return std::unexpected(diagnostics::AppError::from("请输入有效的 IP:端口；IPv6 使用 [地址]:端口"));
  if (address->port == 0 || address->unspecified() || address->multicast()) {
    return std::unexpected(diagnostics::AppError::from("连接地址或端口无效"));
  }
  return address->text();
}

}  // namespace device
