#include "tests/update/update_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sodium.h>

extern char** environ;

namespace update_test {
namespace {

namespace fs = std::filesystem;

const fs::path prepared = fs::path(OMBRIX_TEST_BINARY_DIR) / "test-update";

int run(std::vector<std::string> args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// openssl and minisign run once per build directory; parallel test
// processes wait for each other on the lock.
void prepare_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    fs::create_directories(prepared.parent_path());
    const std::string lock_path = prepared.string() + ".lock";
    int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + lock_path);
    int status = run({"sh", OMBRIX_SOURCE_DIR "/tests/update/prepare.sh", prepared.string()});
    ::close(lock);
    if (status != 0) throw std::runtime_error("preparing the update tests failed");
    ::setenv("SSL_CERT_FILE", (prepared / "ca.pem").c_str(), 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  });
}

}  // namespace

fs::path prepared_dir() {
  prepare_once();
  return prepared;
}

std::string encoded_public_key(const std::string& name) { return base64(read_file(prepared_dir() / (name + ".pub"))); }

std::string sign(const fs::path& file, const std::string& trusted_comment, const std::string& key, bool legacy) {
  fs::path signature = file.string() + ".minisig";
  std::vector<std::string> args{"minisign", "-S", "-s", (prepared_dir() / (key + ".key")).string(), "-m",
                                file.string(), "-x", signature.string(), "-t", trusted_comment};
  if (legacy) args.insert(args.begin() + 2, "-l");
  if (run(args) != 0) throw std::runtime_error("minisign could not sign " + file.string());
  return base64(read_file(signature));
}

UpdateServer::UpdateServer() {
  auto keys = prepared_dir();
  std::string pattern = (fs::temp_directory_path() / "ombrix-update-server-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  dir_ = pattern;
  routes(nlohmann::json::object());

  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> args{"node", OMBRIX_SOURCE_DIR "/tests/update/update_server.mjs",
                                (keys / "server.pem").string(), (keys / "server-key.pem").string(), dir_.string()};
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
    throw std::runtime_error("the update server did not start");
}

UpdateServer::~UpdateServer() {
  ::close(input_);  // the server ends when its input ends
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  reader_.join();
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

fs::path UpdateServer::put(const std::string& name, const std::string& bytes) {
  auto path = dir_ / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

void UpdateServer::routes(const nlohmann::json& table) {
  put("routes.json.tmp", table.dump());
  fs::rename(dir_ / "routes.json.tmp", dir_ / "routes.json");
}

void UpdateServer::read_output(int fd) {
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

std::vector<nlohmann::json> UpdateServer::requests(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [&] { return requests_.size() >= count || ended_; });
  return requests_;
}

}  // namespace update_test
