#pragma once
// One HTTPS GET for the update facility, read as it arrives. Certificates
// from the system store or SSL_CERT_FILE / SSL_CERT_DIR, one total time
// limit, redirects never followed.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/client.hpp"

namespace platform::updater {

struct FetchRequest {
  std::string url;
  http::Headers headers;  // sent as given, after "User-Agent"
  std::chrono::milliseconds limit{0};
  std::size_t max_bytes = 0;  // a longer body fails the fetch
};

// Reported only for a reply with a status from 200 to 299.
struct FetchEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> chunk;
  // When set, takes the body as it arrives, in place of `Fetched::body`,
  // each piece before its `chunk`; an error ends the fetch with it.
  std::function<std::expected<void, std::string>(std::string_view piece)> body;
};

struct Fetched {
  long status = 0;
  std::string body;  // empty unless the status is from 200 to 299 and no body sink was given
};

std::expected<Fetched, std::string> fetch(const FetchRequest& request, const FetchEvents& events = {});

// A header the page hands over must not be able to add lines of its own.
bool valid_header(const std::string& name, const std::string& value);

}  // namespace platform::updater
