#pragma once
// The loopback update server of update_server.mjs, run as a child process
// for one test, with the files it serves in a fresh directory. The first one
// made in a test process prepares the test CA and two throwaway minisign key
// pairs, and makes the process trust that CA through SSL_CERT_FILE.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/services/service_process.hpp"

namespace update_test {

// Where the keys and the CA live: trusted.pub/.key, stranger.pub/.key, ca.pem.
std::filesystem::path prepared_dir();

// The base64 text of a whole minisign public-key file, as the settings hold it.
std::string encoded_public_key(const std::string& name = "trusted");

// Signs `file` with Debian's minisign and answers the base64 text of the
// whole signature file. `legacy` makes the "Ed" form instead of the prehashed "ED".
std::string sign(const std::filesystem::path& file, const std::string& trusted_comment,
                 const std::string& key = "trusted", bool legacy = false);

class UpdateServer {
 public:
  UpdateServer();
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  std::uint16_t port() const { return process_->port(); }
  std::string origin() const { return "127.0.0.1:" + std::to_string(port()); }
  const std::filesystem::path& dir() const { return dir_; }

  // Writes a file the routes can serve.
  std::filesystem::path put(const std::string& name, const std::string& bytes);
  // Replaces the whole answer table (see update_server.mjs).
  void routes(const nlohmann::json& table);

  std::vector<nlohmann::json> requests(std::size_t count = 0,
                                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return process_->requests(count, limit);
  }

 private:
  std::filesystem::path dir_;
  // Started once its directory is ready, and ended before that goes.
  std::optional<test_support::ServiceProcess> process_;
};

}  // namespace update_test
