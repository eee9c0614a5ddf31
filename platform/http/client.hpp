#pragma once
// A small HTTPS client on libcurl. Certificates come from the system store,
// or from SSL_CERT_FILE / SSL_CERT_DIR when set; proxies from the usual
// environment variables. Every exchange has one total time limit, and
// redirects are never followed: a 3xx answer is the answer.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The status line and header block of a reply.
struct Head {
  long status = 0;
  Headers headers;  // in the order received, names as sent

  // The first header of that name, compared without regard to case.
  std::optional<std::string_view> header(std::string_view name) const;
};

struct Reply {
  Head head;
  // The whole body, or why it is not there: not wanted, larger than 1 MiB,
  // cut off by the time limit, or the connection failing after the headers.
  std::expected<std::string, std::string> body;
};

struct Options {
  std::chrono::milliseconds time_limit{0};
  // curl's --connect-to entries ("HOST:PORT:CONNECT-HOST:CONNECT-PORT"):
  // reach a host at another address while the URL, the TLS name check and
  // the Host header stay as they are. Empty in the program.
  std::vector<std::string> connect_to;
};

// Decides from the head whether the body is read at all.
using WantBody = std::function<bool(const Head&)>;

class Client {
 public:
  // Fails only when libcurl cannot make a handle.
  static std::expected<Client, std::string> make(Options options);

  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // POSTs `body` with exactly the given headers (besides what HTTP itself
  // needs). The error is the reason no reply head arrived.
  std::expected<Reply, std::string> post(const std::string& url, const Headers& headers,
                                         std::string_view body, const WantBody& want_body) const;

 private:
  struct Impl;
  explicit Client(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::http
