#pragma once
// URLs through libcurl's URL parser: the parsed text, the host, and query
// pairs appended in form encoding.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::url {

class Url {
 public:
  // An absolute URL with a scheme; the reason text when it does not parse.
  static std::expected<Url, std::string> parse(std::string_view text);

  Url(const Url& other);
  Url& operator=(const Url& other);
  Url(Url&&) noexcept = default;
  Url& operator=(Url&&) noexcept = default;
  ~Url();

  // The normalised text of the whole URL.
  std::string text() const;

  // The host as written in a URL: an IPv6 address keeps its brackets.
  // None when the URL has no host.
  std::optional<std::string> host() const;

  // Appends "key=value" to the query, both form encoded (space as "+").
  void append_query(std::string_view key, std::string_view value);

 private:
  struct Handle;
  explicit Url(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace platform::url
