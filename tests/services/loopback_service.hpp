#pragma once
// A loopback HTTPS service from tests/services, run as a child process for
// the life of one test: the feedback service or the analytics collect
// endpoint. The first one made in a test process prepares the services (npm
// packages from the lock file, a fresh test CA) and makes the process trust
// that CA through SSL_CERT_FILE.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace test_support {

class LoopbackService {
 public:
  // kind: "feedback" or "collect"; behaviour: see tests/services/server.mjs.
  LoopbackService(const std::string& kind, const nlohmann::json& behaviour);
  ~LoopbackService();
  LoopbackService(const LoopbackService&) = delete;
  LoopbackService& operator=(const LoopbackService&) = delete;

  std::uint16_t port() const { return port_; }

  // Waits until at least `count` requests have arrived (or the limit passed)
  // and returns what has arrived, oldest first.
  std::vector<nlohmann::json> requests(std::size_t count = 0,
                                       std::chrono::milliseconds limit = std::chrono::seconds(20));

  // One control line to the service ("release 204").
  void command(const std::string& line);

 private:
  void read_output(int fd);

  pid_t pid_ = -1;
  int input_ = -1;
  std::uint16_t port_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<nlohmann::json> requests_;
  bool ended_ = false;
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
