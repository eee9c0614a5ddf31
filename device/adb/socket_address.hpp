#pragma once
// A numeric socket address as adb's listing and the user write it:
// "1.2.3.4:5555" or "[v6%scope]:5555", never a host name.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace device {

struct SocketAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first four
  std::uint32_t scope = 0;
  std::uint16_t port = 0;

  bool unspecified() const;
  bool multicast() const;
  bool loopback() const;  // 127.0.0.0/8 or ::1
  // Dotted IPv4, or bracketed IPv6 in its canonical (RFC 5952) form.
  std::string text() const;
};

// Any port, 0 included; surrounding white space is not accepted.
std::optional<SocketAddress> parse_socket_address(std::string_view text);

}  // namespace device
