/*
 * Parses "host:port" text, where the host is dotted IPv4 or bracketed IPv6 with an optional
 * numeric scope, into a SocketAddress filled in by inet_pton. text() rebuilds a canonical form:
 * dotted IPv4, or lowercase IPv6 with the first longest run of two or more zero groups written as
 * "::" and v4-mapped addresses shown dotted. The checks test raw address bytes, so callers such as
 * endpoint decide which parsed addresses to refuse.
 */
#include "device/adb/socket_address.hpp"

#include <charconv>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>

namespace device {
namespace {

template <class Number>
std::optional<Number> decimal(std::string_view digits) {
  Number value{};
  // The digits-only check refuses empty text, signs and spaces; leading zeros pass, so "05555" is
  // 5555.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A value too big for Number fails here, e.g. 65536 as a 16-bit port.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool parse_host(std::string_view host, int family, std::uint8_t* into) {
  // inet_pton reads a C string: an embedded NUL would end the host early and
  // let "1.2.3.4\0junk" pass as 1.2.3.4.
  if (host.find('\0') != std::string_view::npos) return false;
  const std::string text(host);
  return ::inet_pton(family, text.c_str(), into) == 1;
}

std::string dotted(const std::uint8_t* four) {
  return std::to_string(four[0]) + "." + std::to_string(four[1]) + "." + std::to_string(four[2]) + "." +
         std::to_string(four[3]);
}

std::string v6_text(const std::array<std::uint8_t, 16>& bytes) {
  static constexpr std::uint8_t mapped_prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(bytes.data(), mapped_prefix, 12) == 0) return "::ffff:" + dotted(bytes.data() + 12);
  std::array<unsigned, 8> groups;
  // Each pair of bytes forms one 16-bit group, high byte first.
  for (int i = 0; i < 8; ++i) groups[i] = static_cast<unsigned>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  // The first longest run of two or more zero groups becomes "::".
  int run_start = -1, run_length = 0;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    // The strict ">" keeps the earlier of equal runs: in 2001:db8:0:0:1:0:0:1 the runs at 2 and 5
    // both have length 2, so the one at 2 wins; a lone zero group is never compressed.
    if (j - i > run_length && j - i >= 2) run_start = i, run_length = j - i;
    i = j == i ? i + 1 : j;
  }
  std::string text;
  char hex[8];
  for (int i = 0; i < 8; ++i) {
    if (i == run_start) {
      text += "::";
      // Skips the rest of the run; the loop's own increment moves past its last group.
      i += run_length - 1;
      continue;
    }
    // No separator after "::", which would otherwise produce ":::".
    if (!text.empty() && text.back() != ':') text += ':';
    // "%x" prints lowercase hex without leading zeros; a group has at most four digits, so `hex`
    // is large enough.
    std::snprintf(hex, sizeof hex, "%x", groups[i]);
    text += hex;
  }
  return text;
}

}  // namespace

bool SocketAddress::unspecified() const {
  // IPv4 uses only the first four bytes.
  for (std::size_t i = 0; i < (v6 ? 16u : 4u); ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

bool SocketAddress::multicast() const { return v6 ? bytes[0] == 0xFF : (bytes[0] >= 224 && bytes[0] <= 239); }

bool SocketAddress::loopback() const {
  if (!v6) return bytes[0] == 127;
  // Loopback in IPv6 is exactly ::1 (fifteen zero bytes, then 1).
  for (std::size_t i = 0; i < 15; ++i) {
    if (bytes[i] != 0) return false;
  }
  return bytes[15] == 1;
}

std::string SocketAddress::text() const {
  const std::string port_text = ":" + std::to_string(port);
  if (!v6) return dotted(bytes.data()) + port_text;
  // A zero scope is left out, so "%0" input comes back without a scope.
  return "[" + v6_text(bytes) + (scope != 0 ? "%" + std::to_string(scope) : "") + "]" + port_text;
}

std::optional<SocketAddress> parse_socket_address(std::string_view text) {
  // Splitting at the last colon leaves the colons of an IPv6 host inside the host part.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto port = decimal<std::uint16_t>(text.substr(colon + 1));
  if (!port) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  SocketAddress address;
  address.port = *port;
  // Unbracketed text may only be IPv4, which is why a bare IPv6 host fails.
  if (!host.starts_with('[')) {
    if (!parse_host(host, AF_INET, address.bytes.data())) return std::nullopt;
    return address;
  }
  if (!host.ends_with(']')) return std::nullopt;
  host = host.substr(1, host.size() - 2);
  address.v6 = true;
  // The scope must be a decimal number, so interface names and an empty scope fail.
  if (const std::size_t percent = host.find('%'); percent != std::string_view::npos) {
    const auto scope = decimal<std::uint32_t>(host.substr(percent + 1));
    if (!scope) return std::nullopt;
    address.scope = *scope;
    host = host.substr(0, percent);
  }
  if (!parse_host(host, AF_INET6, address.bytes.data())) return std::nullopt;
  return address;
}

}  // namespace device
