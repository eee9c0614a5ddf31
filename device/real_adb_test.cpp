// Debian's own adb, without a phone: the runner must not wait on the adb
// server it starts, and a refused connection must read as a network failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "device/adb.hpp"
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

TEST(RealAdb, ListsWithoutAPhoneAndConnectIsRefused) {
  const auto program = installed_adb();
  if (program.empty()) GTEST_SKIP() << "adb is not installed";
  // A private server on its own port and home, so no other adb is touched.
  ombrix::test::FakePhone scratch;
  ::setenv("ANDROID_ADB_SERVER_PORT", std::to_string(closed_port()).c_str(), 1);
  ::setenv("HOME", scratch.dir().c_str(), 1);
  Timing timing;
  timing.adb_timeout = std::chrono::seconds(15);  // a server holding our pipes would run into this
  Runtime runtime(program, scratch.data_dir(), timing);
  struct StopServer {
    Runtime& runtime;
    ~StopServer() { EXPECT_TRUE(adb(runtime, {"kill-server"})); }
  } stop_server{runtime};

  const auto listed = adb(runtime, {"devices", "-l"});
  ASSERT_TRUE(listed) << listed.error().code << " " << listed.error().message;
  EXPECT_TRUE(listed->starts_with("List of devices attached")) << *listed;

  const std::string address = "127.0.0.1:" + std::to_string(closed_port());
  const auto connected = adb(runtime, {"connect", address});
  ASSERT_FALSE(connected) << *connected;
  EXPECT_EQ(connected.error().code, "network_unreachable");
  EXPECT_EQ(connected.error().stage, "connect");
}

}  // namespace
}  // namespace device
