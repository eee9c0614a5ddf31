/*
 * Starts the helper network services used by tests and reserves ports that refuse connections. A
 * LoopbackService runs "node server.mjs" with a service kind, certificate, key and behaviour JSON
 * inside a services directory that call_once prepares at most once per test process. A ClosedPort
 * binds a loopback socket to a port the system picks and never listens on it, so connections to
 * that port are refused while the object lives.
 */
#include "tests/services/loopback_service.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "tests/services/trusted_test_ca.hpp"

namespace test_support {
namespace {

const std::filesystem::path services_dir = std::filesystem::path(OMBRIX_TEST_BINARY_DIR) / "test-services";

// npm and openssl run once per build directory.
const std::filesystem::path& prepared_services_dir() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string log = services_dir.string() + ".log";
    prepare_trusted_dir(
        services_dir,
        [&] {
          // The preparation script's output goes to a log file next to the directory, and the
          // failure message names that log.
          const std::string command = "sh '" OMBRIX_SOURCE_DIR "/tests/services/prepare.sh' '" +
                                      services_dir.string() + "' >'" + log + "' 2>&1";
          return std::system(command.c_str());
        },
        "preparing the test services failed; see " + log);
  });
  return services_dir;
}

}  // namespace

LoopbackService::LoopbackService(const std::string& kind, const nlohmann::json& behaviour)
    : process_({"node", "server.mjs", kind, "server.pem", "server-key.pem", behaviour.dump()},
               prepared_services_dir(), "the " + kind + " service") {}

ClosedPort::ClosedPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // sin_port stays 0, so bind lets the system choose a free port, and getsockname then reads back
  // which port it chose.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot reserve a loopback port");
  port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() { ::close(fd_); }

}  // namespace test_support
