// The two argument checks that come before adb sees a serial or an address.
#include <gtest/gtest.h>

#include "device/adb/adb.hpp"
#include "device/adb/socket_address.hpp"

namespace device {
namespace {

using namespace std::string_literals;

constexpr const char* unreadable = "请输入有效的 IP:端口；IPv6 使用 [地址]:端口";
constexpr const char* unusable = "连接地址或端口无效";

TEST(Endpoint, AnswersTheCanonicalText) {
  // Leading zeros in the port pass, a zero scope is dropped from the text, and of two equal zero
  // runs the first is compressed; a v4-mapped address prints dotted, c0a8:0105 giving 192.168.1.5.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"192.168.1.5:5555", "192.168.1.5:5555"},
      {"127.0.0.1:5555", "127.0.0.1:5555"},
      {"255.255.255.255:5555", "255.255.255.255:5555"},
      {"10.0.0.2:05555", "10.0.0.2:5555"},
      {"[FE80::0:0:1]:5555", "[fe80::1]:5555"},
      {"[fe80::1%3]:5555", "[fe80::1%3]:5555"},
      {"[fe80::1%0]:5555", "[fe80::1]:5555"},
      {"[2001:DB8:0:0:1:0:0:1]:1", "[2001:db8::1:0:0:1]:1"},  // the first of two equal runs
      {"[2001:db8:0:1:1:1:1:1]:65535", "[2001:db8:0:1:1:1:1:1]:65535"},  // one zero group stays
      {"[0:0:0:0:0:ffff:c0a8:105]:5555", "[::ffff:192.168.1.5]:5555"},
      {"[::ffff:127.0.0.1]:5555", "[::ffff:127.0.0.1]:5555"},
      {"[::1]:5555", "[::1]:5555"},
      {"[1:0:0:2:0:0:0:3]:7", "[1:0:0:2::3]:7"},
  };
  for (const auto& [text, canonical] : cases) {
    const auto result = endpoint(text);
    ASSERT_TRUE(result) << text << ": " << result.error().message;
    EXPECT_EQ(*result, canonical) << text;
  }
}

// "fe80::1:5555" is split at its last colon and its unbracketed host fails the IPv4 parse; 65536
// overflows the 16-bit port; "+5555" and "%eth0" fail the digits-only check; embedded NULs are
// refused by the parse before inet_pton.
TEST(Endpoint, RefusesWithItsTwoMessages) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"192.168.1.5", unreadable},
      {"phone.local:5555", unreadable},
      {"localhost:5555", unreadable},
      {" 192.168.1.5:5555", unreadable},
      {"192.168.1.5:5555 ", unreadable},
      {"192.168.1.5:", unreadable},
      {"192.168.1.5:65536", unreadable},
      {"192.168.1.5:+5555", unreadable},
      {"192.168.01.5:5555", unreadable},
      {"fe80::1:5555", unreadable},
      {"[fe80::1]", unreadable},
      {"[fe80::1%eth0]:5555", unreadable},
      {"[fe80::1%]:5555", unreadable},
      {"[192.168.1.5]:5555", unreadable},
      {"", unreadable},
      {"192.168.1.5\0zz:5555"s, unreadable},
      {"\0"s, unreadable},
      {"192.168.1.5:5555\0"s, unreadable},
      {"[fe80::1\0]:5555"s, unreadable},
      {"[fe80::1%3\0]:5555"s, unreadable},
      {"0.0.0.0:5555", unusable},
      {"224.0.0.1:5555", unusable},
      {"239.255.255.255:5555", unusable},
      {"[::]:5555", unusable},
      {"[ff02::1]:5555", unusable},
      {"10.0.0.2:0", unusable},
  };
  for (const auto& [text, message] : cases) {
    const auto result = endpoint(text);
    ASSERT_FALSE(result) << text << " gave " << *result;
    // Both refusals share the invalid_input code and the validation stage, and neither is
    // retryable.
    EXPECT_EQ(result.error(), diagnostics::AppError("invalid_input", "validation", message, false)) << text;
  }
}

TEST(SocketAddress, KnowsLoopback) {
  EXPECT_TRUE(parse_socket_address("127.9.0.1:5555")->loopback());
  EXPECT_TRUE(parse_socket_address("[::1]:5555")->loopback());
  EXPECT_FALSE(parse_socket_address("[::ffff:127.0.0.1]:5555")->loopback());
  EXPECT_TRUE(parse_socket_address("1.2.3.4:0").has_value());  // the listing's parse checks nothing more
}

// 256 bytes is the longest serial accepted, 257 is refused; a non-ASCII letter, a slash, a line
// feed and a semicolon are each refused.
TEST(ValidSerial, AcceptsAdbSerialsOnly) {
  for (const std::string& serial : std::vector<std::string>{"0123456789abcdef", "emulator-5554", "192.168.1.5:5555",
                                                           "[fe80::1%3]:5555",
                                                           "adb-28041FDH2000AB-a1B2c3._adb-tls-connect._tcp",
                                                           std::string(256, 'a')}) {
    EXPECT_TRUE(valid_serial(serial)) << serial;
  }
  for (const std::string& serial : {std::string(), std::string(257, 'a'), std::string("a b"), std::string("a/b"),
                                   std::string("a\nb"), std::string("é"), std::string("a;b")}) {
    const auto result = valid_serial(serial);
    ASSERT_FALSE(result) << serial;
    EXPECT_EQ(result.error(),
              diagnostics::AppError("invalid_input", "validation", "设备标识无效，请重新选择设备", false));
  }
}

}  // namespace
}  // namespace device
