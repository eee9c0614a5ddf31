#pragma once
// A loopback test service run as a child process for the life of one test.
// It says its port as a first JSON line {"port": N} on its output and then
// one JSON line per request it received; it reads control lines on its input
// and ends when that input ends.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace test_support {

class ServiceProcess {
 public:
  // args[0] is looked up on PATH; `dir`, when not empty, is the working
  // directory. `name` says in the error which service did not start.
  ServiceProcess(std::vector<std::string> args, const std::filesystem::path& dir, const std::string& name);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  std::uint16_t port() const { return port_; }

  // Waits until at least `count` requests have arrived (or the limit passed)
  // and returns what has arrived, oldest first.
  std::vector<nlohmann::json> requests(std::size_t count, std::chrono::milliseconds limit);

  // One control line to the service.
  void command(const std::string& line);

 private:
  void read_output(int fd);
  void stop();

  pid_t pid_ = -1;
  int input_ = -1;
  std::uint16_t port_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<nlohmann::json> requests_;
  bool ended_ = false;
};

}  // namespace test_support
