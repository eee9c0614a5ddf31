#pragma once
// A loopback HTTPS service from tests/services, run as a child process for
// the life of one test: the feedback service or the analytics collect
// endpoint. The first one made in a test process prepares the services (npm
// packages from the lock file, a fresh test CA) and makes the process trust
// that CA through SSL_CERT_FILE.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/services/service_process.hpp"

namespace test_support {

class LoopbackService {
 public:
  // kind: "feedback" or "collect"; behaviour: see tests/services/server.mjs.
  LoopbackService(const std::string& kind, const nlohmann::json& behaviour);

  std::uint16_t port() const { return process_.port(); }

  // Waits until at least `count` requests have arrived (or the limit passed)
  // and returns what has arrived, oldest first.
  std::vector<nlohmann::json> requests(std::size_t count = 0,
                                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return process_.requests(count, limit);
  }

  // One control line to the service ("release 204").
  void command(const std::string& line) { process_.command(line); }

 private:
  ServiceProcess process_;
};

// A loopback port that is bound but never listens, so every connection to
// it is refused, for as long as the value lives.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace test_support
