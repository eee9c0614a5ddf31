/*
 * Runs HTTP POST requests over one reused libcurl easy handle, collecting each reply in an
 * Exchange through header and body callbacks. The header callback keeps only the final block's
 * header lines, skipping interim 1xx answers, then asks the caller's WantBody whether to read the
 * body; a refusal or an oversize body ends the transfer early. post maps that state to a Reply: no
 * final head is an error, otherwise the head comes with the body or why it is missing.
 */
#include "platform/http/client.hpp"

#include "platform/http/curl_setup.hpp"

namespace platform::http {
namespace {

// ASCII case-insensitive comparison, as header names need: "Content-Type" matches "content-type".
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The replies this client reads are receipts of a few hundred bytes; a
// service sending more is not giving one, however fast it sends.
constexpr std::size_t body_limit = 1024 * 1024;

// What one exchange collects while libcurl runs it.
struct Exchange {
  CURL* curl;
  const WantBody* want_body;
  Head head;
  bool head_done = false;
  bool body_refused = false;
  bool body_too_large = false;
  std::string body;
};

// libcurl hands over every header line, the status lines of interim (1xx)
// answers and the blank line that ends each block included.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::string_view line = trim_line(std::string_view(data, size * count));
  if (line.starts_with("HTTP/")) {
    // A status line opens a new block, so header lines kept from an interim 1xx answer are
    // discarded.
    exchange->head.headers.clear();
  } else if (line.empty()) {
    long status = 0;
    curl_easy_getinfo(exchange->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {  // interim 1xx blocks are passed over
      exchange->head.status = status;
      exchange->head_done = true;
      if (!(*exchange->want_body)(exchange->head)) {
        exchange->body_refused = true;
        return 0;  // ends the transfer without reading the body
      }
    }
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    // Lines without a colon are skipped; the name keeps its case and the value loses surrounding
    // spaces and tabs.
    exchange->head.headers.emplace_back(std::string(line.substr(0, colon)),
                                        std::string(trim_blanks(line.substr(colon + 1))));
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  // Checked before appending, so the stored body never exceeds body_limit bytes.
  if (exchange->body.size() + size * count > body_limit) {
    exchange->body_too_large = true;
    return 0;  // ends the transfer
  }
  exchange->body.append(data, size * count);
  return size * count;
}

}  // namespace

// Answers the first header with that name in any case; later repeats of it are not reachable here.
std::optional<std::string_view> Head::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (same_name(key, name)) return value;
  return std::nullopt;
}

struct Client::Impl {
  Options options;
  CURL* curl = nullptr;
  ~Impl() {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

std::expected<Client, std::string> Client::make(Options options) {
  curl_start_once();
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  impl->curl = curl_easy_init();
  if (impl->curl == nullptr) return std::unexpected("cannot create an HTTP handle");
  return Client(std::move(impl));
}

std::expected<Reply, std::string> Client::post(const std::string& url, const Headers& headers,
                                               std::string_view body, const WantBody& want_body) const {
  CURL* curl = impl_->curl;
  curl_easy_reset(curl);  // keeps the connection cache, drops the last request's options
  Exchange exchange{curl, &want_body};

  curl_slist* list = header_lines(headers);
  // libcurl would add these on its own; the caller's headers are the only ones.
  list = curl_slist_append(list, "Accept:");
  list = curl_slist_append(list, "Expect:");
  curl_slist* connect_to = nullptr;
  for (const auto& entry : impl_->options.connect_to) connect_to = curl_slist_append(connect_to, entry.c_str());

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl does not copy POSTFIELDS, so body must stay alive until curl_easy_perform returns,
  // which it does within this call.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to);
  set_common_options(curl, "http,https", impl_->options.time_limit);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);

  CURLcode rc = curl_easy_perform(curl);
  // The lists are freed only after perform, since libcurl reads them during the transfer.
  curl_slist_free_all(list);
  curl_slist_free_all(connect_to);

  // Without a final head there is no reply to give, and rc says why the transfer failed.
  if (!exchange.head_done) return std::unexpected(curl_easy_strerror(rc));
  Reply reply{std::move(exchange.head), std::string()};
  // A callback returning 0 makes libcurl report a write error, so the refusal and size flags are
  // tested before rc to give the true reason.
  if (exchange.body_refused)
    reply.body = std::unexpected("not read");
  else if (exchange.body_too_large)
    reply.body = std::unexpected("the body is larger than " + std::to_string(body_limit) + " bytes");
  else if (rc != CURLE_OK)
    reply.body = std::unexpected(curl_easy_strerror(rc));
  else
    reply.body = std::move(exchange.body);
  return reply;
}

}  // namespace platform::http
