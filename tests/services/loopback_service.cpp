#include "tests/services/loopback_service.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace test_support {
namespace {

const std::filesystem::path services_dir = std::filesystem::path(OMBRIX_TEST_BINARY_DIR) / "test-services";

// npm and openssl run once per build directory; parallel test processes
// wait for each other on the lock.
void prepare_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::filesystem::create_directories(services_dir.parent_path());
    const std::string lock_path = services_dir.string() + ".lock";
    int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + lock_path);
    const std::string log = services_dir.string() + ".log";
    const std::string command = "sh '" OMBRIX_SOURCE_DIR "/tests/services/prepare.sh' '" + services_dir.string() +
                                "' >'" + log + "' 2>&1";
    int status = std::system(command.c_str());
    ::close(lock);
    if (status != 0) throw std::runtime_error("preparing the test services failed; see " + log);
    ::setenv("SSL_CERT_FILE", (services_dir / "ca.pem").c_str(), 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  });
}

}  // namespace

LoopbackService::LoopbackService(const std::string& kind, const nlohmann::json& behaviour) {
  prepare_once();
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addchdir_np(&actions, services_dir.c_str());
  std::string behaviour_text = behaviour.dump();
  std::vector<std::string> args{"node", "server.mjs", kind, "server.pem", "server-key.pem", behaviour_text};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int rc = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) throw std::runtime_error("cannot start node");
  input_ = in[1];
  reader_ = std::thread([this, fd = out[0]] { read_output(fd); });

  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, std::chrono::seconds(30), [&] { return port_ != 0 || ended_; }) || port_ == 0)
    throw std::runtime_error("the " + kind + " service did not start");
}

LoopbackService::~LoopbackService() {
  ::close(input_);  // the service ends when its input ends
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  reader_.join();
}

void LoopbackService::read_output(int fd) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      auto line = nlohmann::json::parse(pending.substr(0, end), nullptr, false);
      std::lock_guard lock(mutex_);
      if (line.is_object() && line.contains("port") && port_ == 0)
        port_ = line["port"].get<std::uint16_t>();
      else
        requests_.push_back(std::move(line));
      changed_.notify_all();
    }
  }
  ::close(fd);
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

std::vector<nlohmann::json> LoopbackService::requests(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [&] { return requests_.size() >= count || ended_; });
  return requests_;
}

void LoopbackService::command(const std::string& line) {
  std::string text = line + "\n";
  if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("cannot reach the service");
}

ClosedPort::ClosedPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot reserve a loopback port");
  port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() { ::close(fd_); }

}  // namespace test_support
