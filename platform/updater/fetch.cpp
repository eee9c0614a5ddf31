/*
 * Runs one HTTP GET through libcurl, with on_header and on_body sharing a Transfer through their
 * user pointer. on_header records the final status when a header block ends and aborts on any
 * non-2xx status. on_body enforces max_bytes and hands each piece to the body sink or appends it
 * to Transfer::body. fetch then turns the recorded state into a result, looking at the status
 * before any curl error.
 */
#include "platform/updater/fetch.hpp"

#include <algorithm>
#include <cctype>

#include "platform/http/curl_setup.hpp"

namespace platform::updater {
namespace {

constexpr const char* user_agent = "ombrix-assistant-updater/0.1.4";

struct Transfer {
  CURL* curl;
  const FetchRequest* request;
  const FetchEvents* events;
  // Stays 0 until a final header block ends, so it is 0 when no reply arrived.
  long status = 0;
  bool too_long = false;
  std::size_t received = 0;
  std::string body;
  std::optional<std::string> sink_error;
};

bool success(long status) { return status >= 200 && status <= 299; }

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // Only the blank line that ends a header block matters; every other header line is accepted
  // unread.
  if (line != "\r\n" && line != "\n") return size * count;
  long status = 0;
  curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return size * count;  // the end of an interim 1xx block
  transfer->status = status;
  // Returning a count other than the line's length makes curl abort the transfer; fetch still
  // answers with this status and an empty body.
  if (!success(status)) return 0;  // nothing of that body is wanted
  curl_off_t length = -1;
  curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (transfer->events->started)
    transfer->events->started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  // The limit is checked before the piece is used: with max_bytes 100 and 90 received, a 20-byte
  // piece fails the fetch and none of it reaches the sink.
  if (transfer->received + length > transfer->request->max_bytes) {
    transfer->too_long = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer->received += length;
  if (const auto& sink = transfer->events->body) {
    if (auto taken = sink(std::string_view(data, length)); !taken) {
      transfer->sink_error = taken.error();
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    transfer->body.append(data, length);
  }
  if (transfer->events->chunk) transfer->events->chunk(length);
  return length;
}

bool token_char(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool valid_header(const std::string& name, const std::string& value) {
  // The name must be a non-empty run of HTTP token characters, and the value may hold no CR, LF or
  // NUL, so neither can start a header line of its own.
  return !name.empty() && std::ranges::all_of(name, [](char c) { return token_char(static_cast<unsigned char>(c)); }) &&
         std::ranges::none_of(value, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

std::expected<Fetched, std::string> fetch(const FetchRequest& request, const FetchEvents& events) {
  http::curl_start_once();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return std::unexpected("cannot create an HTTP handle");
  Transfer transfer{curl, &request, &events};

  curl_slist* headers = http::header_lines(request.headers);
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent);
  http::set_common_options(curl, "https", request.limit);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  // A non-2xx status is checked first because the header callback's abort also leaves rc as an
  // error; likewise too_long and sink_error explain a curl write error better than its own text.
  if (transfer.status != 0 && !success(transfer.status)) return Fetched{transfer.status, {}};
  if (transfer.too_long) return std::unexpected("the reply is longer than " + std::to_string(request.max_bytes) + " bytes");
  if (transfer.sink_error) return std::unexpected(*transfer.sink_error);
  if (rc != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(rc)));
  return Fetched{transfer.status, std::move(transfer.body)};
}

}  // namespace platform::updater
