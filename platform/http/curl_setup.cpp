/*
 * Sets up what every libcurl request here shares: libcurl's global start run once, a header list
 * built from name and value pairs, and the options applied to each easy handle. The list from
 * header_lines belongs to the caller, who frees it after the request.
 */
#include "platform/http/curl_setup.hpp"

#include <cstdlib>
#include <mutex>

namespace platform::http {

void curl_start_once() {
  static std::once_flag once;
  // With call_once, a thread that arrives while curl_global_init is running waits for it to return
  // instead of running it again.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

curl_slist* header_lines(const Headers& headers) {
  curl_slist* list = nullptr;
  // Each pair becomes one "Name: value" line; with no headers the list stays null.
  for (const auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).c_str());
  return list;
}

void set_common_options(CURL* curl, const char* protocols, std::chrono::milliseconds limit) {
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  // A zero limit passes 0, which libcurl takes as no total time limit.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // An empty variable counts as unset, so libcurl keeps its built-in store.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0')
    curl_easy_setopt(curl, CURLOPT_CAINFO, file);
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0')
    curl_easy_setopt(curl, CURLOPT_CAPATH, dir);
}

}  // namespace platform::http
