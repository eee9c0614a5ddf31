#pragma once
// What every libcurl request of this program shares, whoever sends it: the
// trusted certificates, no redirects, one total time limit.
#include <chrono>

#include <curl/curl.h>

#include "platform/http/client.hpp"

namespace platform::http {

// libcurl's process-wide start, done once whichever request comes first.
void curl_start_once();

// "Name: value" lines for CURLOPT_HTTPHEADER; the caller frees the list.
curl_slist* header_lines(const Headers& headers);

// Only `protocols`, redirects never followed, `limit` for the whole
// exchange, and the CA file or directory from SSL_CERT_FILE / SSL_CERT_DIR
// when set (libcurl itself reads neither).
void set_common_options(CURL* curl, const char* protocols, std::chrono::milliseconds limit);

}  // namespace platform::http
