// The installed adb (Debian's 29 or the backports' 34), without a phone: the
// runner must not wait on the adb server it starts, a refused connection must
// read as a network failure, and pairing and discovery must end the way the
// page expects from that version. Each test runs a private server on a port
// of its own and stops it at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "device/adb/adb.hpp"
#include "device/connect/connection.hpp"
#include "device/connect/listing.hpp"
#include "tests/support/fake_phone.hpp"

namespace device {
namespace {

std::filesystem::path installed_adb() {
  for (const char* candidate : {"/usr/lib/android-sdk/platform-tools/adb", "/usr/bin/adb"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return {};
}

// A loopback port that nothing listens on right now.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// "34.0.5-debian" from the "Version 34.0.5-debian" line of "adb version".
std::string version_in(std::string_view text) {
  const std::size_t at = text.find("Version ");
  if (at == std::string_view::npos) return {};
  const std::string_view rest = text.substr(at + 8);
  return std::string(rest.substr(0, rest.find('\n')));
}

class RealAdb : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto program = installed_adb();
    if (program.empty()) GTEST_SKIP() << "adb is not installed";
    // A private server on its own port and home, so no other adb is touched;
    // its log goes to the temporary directory, here one that goes with the test.
    ::setenv("ANDROID_ADB_SERVER_PORT", std::to_string(closed_port()).c_str(), 1);
    ::setenv("HOME", scratch_.dir().c_str(), 1);
    ::setenv("TMPDIR", scratch_.dir().c_str(), 1);
    Timing timing;
    timing.adb_timeout = std::chrono::seconds(15);  // a server holding our pipes would run into this
    runtime_ = std::make_unique<Runtime>(program, scratch_.data_dir(), timing);
    const auto version = adb(*runtime_, {"version"});
    ASSERT_TRUE(version) << version.error().message;
    version_ = version_in(*version);
    ASSERT_FALSE(version_.empty()) << *version;
    std::cout << "[ real adb ] " << program.string() << " " << version_ << std::endl;
    RecordProperty("adb_version", version_);
  }

  // Stops the server this test started; nothing else runs on its port.
  void TearDown() override {
    if (runtime_) (void)run_adb(*runtime_, {"kill-server"});
  }

  int major() const { return std::stoi(version_); }

  ombrix::test::FakePhone scratch_;
  std::unique_ptr<Runtime> runtime_;
  std::string version_;
};

TEST_F(RealAdb, ListsWithoutAPhoneAndConnectIsRefused) {
  const auto listed = adb(*runtime_, {"devices", "-l"});
  ASSERT_TRUE(listed) << listed.error().code << " " << listed.error().message;
  EXPECT_TRUE(listed->starts_with("List of devices attached")) << *listed;

  const std::string address = "127.0.0.1:" + std::to_string(closed_port());
  const auto connected = adb(*runtime_, {"connect", address});
  ASSERT_FALSE(connected) << *connected;
  EXPECT_EQ(connected.error().code, "network_unreachable");
  EXPECT_EQ(connected.error().stage, "connect");
}

// adb 29 has no "pair"; adb 34 reports a protocol fault, and its server may
// end with the failed pairing client. Either way the user sees the pairing
// failure, and the next listing (starting a new server if need be) works.
TEST_F(RealAdb, PairingToAClosedPortFailsAndTheNextListingWorks) {
  const auto paired = pair(*runtime_, "127.0.0.1:" + std::to_string(closed_port()), "123456");
  ASSERT_FALSE(paired);
  EXPECT_EQ(paired.error(),
            diagnostics::AppError("pair_failed", "pair", "配对失败，请重新打开手机配对页面并输入新配对码", true));
  const auto listed = devices(*runtime_);
  ASSERT_TRUE(listed) << listed.error().code << " " << listed.error().message;
  EXPECT_TRUE(listed->empty());
}

// Debian builds adb 34 without an mDNS back end ("mdns check" prints nothing):
// discovery answers, but never finds a phone.
TEST_F(RealAdb, DiscoveryEndsAsThisVersionAllows) {
  const auto found = discover(*runtime_);
  if (major() < 30) {
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(),
              diagnostics::AppError("adb_failed", "discovery", "ADB 操作失败，请重新连接并导出诊断日志", true));
    return;
  }
  ASSERT_TRUE(found) << found.error().code << " " << found.error().message;
  const auto back_end = adb(*runtime_, {"mdns", "check"});
  ASSERT_TRUE(back_end) << back_end.error().message;
  if (back_end->empty()) {
    EXPECT_TRUE(found->empty());
  }
}

}  // namespace
}  // namespace device
