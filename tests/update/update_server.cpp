/*
 * Supports the update tests by preparing a shared key and CA directory, signing files with
 * minisign and running the loopback update server. A prepare.sh run fills the directory at most
 * once per test process, and every key lookup, signature and server goes through prepared_dir() so
 * it exists first. Each UpdateServer makes its own temporary directory, writes an empty route
 * table there, and only then starts the node server on it. Tests then change what is served by
 * calling put() and routes() while the server runs, and read back what it saw through requests().
 */
#include "tests/update/update_server.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <sodium.h>

#include "tests/services/trusted_test_ca.hpp"

extern char** environ;

namespace update_test {
namespace {

namespace fs = std::filesystem;

// A fixed path under the build directory, so every test process in that build looks for the same
// prepared keys and CA.
const fs::path prepared = fs::path(OMBRIX_TEST_BINARY_DIR) / "test-update";

// Spawns a command found through PATH with stdin and stdout on /dev/null and stderr inherited, so
// tool errors still show. It waits for the command and answers its exit code, or -1 when a signal
// ended it. It throws when the command cannot be started at all. Arguments are taken by value so
// their buffers can be handed over as the mutable char* argv.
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
  // A child ended by a signal answers -1, which every caller treats as a failure, like any nonzero
  // code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Standard base64 with padding, the variant minisign files are expected in by the settings and
// manifests.
std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// openssl and minisign run once per build directory.
void prepare_once() {
  // call_once makes any concurrent first callers wait for the one preparation; if it throws, the
  // flag stays unset and the next call tries again.
  static std::once_flag once;
  std::call_once(once, [] {
    test_support::prepare_trusted_dir(
        prepared, [] { return run({"sh", OMBRIX_SOURCE_DIR "/tests/update/prepare.sh", prepared.string()}); },
        "preparing the update tests failed");
  });
}

}  // namespace

fs::path prepared_dir() {
  prepare_once();
  return prepared;
}

// The whole .pub file is encoded, its untrusted comment line included, not only the key line.
std::string encoded_public_key(const std::string& name) { return base64(read_file(prepared_dir() / (name + ".pub"))); }

std::string sign(const fs::path& file, const std::string& trusted_comment, const std::string& key, bool legacy) {
  fs::path signature = file.string() + ".minisig";
  std::vector<std::string> args{"minisign", "-S", "-s", (prepared_dir() / (key + ".key")).string(), "-m",
                                file.string(), "-x", signature.string(), "-t", trusted_comment};
  // Inserted before "-s", giving "minisign -S -l -s …".
  if (legacy) args.insert(args.begin() + 2, "-l");
  if (run(args) != 0) throw std::runtime_error("minisign could not sign " + file.string());
  return base64(read_file(signature));
}

// prepared_dir() runs first so the server's certificate files exist before node is given their
// paths. The empty routes.json is written before the process starts, so the server never starts
// without a table.
UpdateServer::UpdateServer() {
  auto keys = prepared_dir();
  std::string pattern = (fs::temp_directory_path() / "ombrix-update-server-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  dir_ = pattern;
  routes(nlohmann::json::object());
  process_.emplace(std::vector<std::string>{"node", OMBRIX_SOURCE_DIR "/tests/update/update_server.mjs",
                                            (keys / "server.pem").string(), (keys / "server-key.pem").string(),
                                            dir_.string()},
                   fs::path(), "the update server");
}

UpdateServer::~UpdateServer() {
  // The server is stopped before its directory is removed. The error_code overload keeps the
  // destructor from throwing.
  process_.reset();
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

// Writes the bytes as given, replacing any file of that name.
fs::path UpdateServer::put(const std::string& name, const std::string& bytes) {
  auto path = dir_ / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The table is written under a temporary name and then renamed over routes.json, so the running
// server reads either the old table or the new one whole, never a half-written file.
void UpdateServer::routes(const nlohmann::json& table) {
  put("routes.json.tmp", table.dump());
  fs::rename(dir_ / "routes.json.tmp", dir_ / "routes.json");
}

}  // namespace update_test
