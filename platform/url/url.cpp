/*
 * Wraps libcurl's CURLU handle in Url through a private Handle that frees it on destruction. parse
 * accepts any scheme, and copies get independent handles through curl_url_dup. The getters copy
 * libcurl's allocated strings into std::string before freeing them.
 */
#include "platform/url/url.hpp"

#include <curl/curl.h>

namespace platform::url {

struct Url::Handle {
  CURLU* url;
  explicit Handle(CURLU* u) : url(u) {}
  ~Handle() { curl_url_cleanup(url); }
};

namespace {

// A failed get, such as asking for a host the URL lacks, yields nullopt.
std::optional<std::string> get_part(CURLU* url, CURLUPart part) {
  char* out = nullptr;
  if (curl_url_get(url, part, &out, 0) != CURLUE_OK || out == nullptr) return std::nullopt;
  std::string text(out);
  curl_free(out);
  return text;
}

// Form encoding of one key or value: unreserved bytes stay, space becomes
// "+", everything else is percent-encoded.
std::string form_encode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '*';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High nibble first and then the low one, so byte 0xC3 becomes "%C3".
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

}  // namespace

Url::Url(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
Url::~Url() = default;
// Copies duplicate the libcurl handle, so the two Urls can change independently.
Url::Url(const Url& other) : handle_(std::make_unique<Handle>(curl_url_dup(other.handle_->url))) {}
Url& Url::operator=(const Url& other) {
  if (this != &other) handle_ = std::make_unique<Handle>(curl_url_dup(other.handle_->url));
  return *this;
}

std::expected<Url, std::string> Url::parse(std::string_view text) {
  CURLU* raw = curl_url();
  if (raw == nullptr) return std::unexpected("out of memory");
  auto handle = std::make_unique<Handle>(raw);
  std::string owned(text);
  // The text is copied because curl_url_set needs a NUL-terminated string, which a string_view
  // need not be. CURLU_NON_SUPPORT_SCHEME lets schemes that libcurl cannot fetch still parse.
  CURLUcode rc = curl_url_set(raw, CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return std::unexpected(curl_url_strerror(rc));
  return Url(std::move(handle));
}

// Empty text when libcurl cannot produce the URL.
std::string Url::text() const { return get_part(handle_->url, CURLUPART_URL).value_or(""); }

std::optional<std::string> Url::host() const {
  auto host = get_part(handle_->url, CURLUPART_HOST);
  // An empty host is treated the same as none.
  if (!host || host->empty()) return std::nullopt;
  return host;
}

void Url::append_query(std::string_view key, std::string_view value) {
  std::string pair = form_encode(key) + "=" + form_encode(value);
  // CURLU_APPENDQUERY adds the pair after any existing query with an '&'; the pair is already
  // encoded here.
  curl_url_set(handle_->url, CURLUPART_QUERY, pair.c_str(), CURLU_APPENDQUERY);
}

}  // namespace platform::url
