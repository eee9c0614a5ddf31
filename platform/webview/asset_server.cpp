/*
 * Answers page requests from an in-memory table of Brotli-compressed files. The path is looked up
 * exactly, the entry is decompressed into a buffer of its recorded size, and the type is chosen by
 * extension; HTML also gets the policy header. The server only views the table through a span, so
 * the table must outlive it.
 */
#include "platform/webview/asset_server.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace platform::webview {
namespace {

std::string_view mime_type(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html"},       {".js", "text/javascript"},  {".mjs", "text/javascript"},
      {".css", "text/css"},         {".json", "application/json"}, {".png", "image/png"},
      {".svg", "image/svg+xml"},    {".ico", "image/x-icon"},    {".jpg", "image/jpeg"},
      {".webp", "image/webp"},      {".woff2", "font/woff2"},    {".woff", "font/woff"},
      {".ttf", "font/ttf"},         {".txt", "text/plain"},      {".wasm", "application/wasm"},
  };
  // The first suffix that matches wins, and the comparison is case-sensitive, so "logo.PNG" falls
  // through to application/octet-stream.
  for (auto [extension, type] : types)
    if (path.ends_with(extension)) return type;
  return "application/octet-stream";
}

Response plain(int status, std::string text) {
  return Response{.status = status, .content_type = "text/plain", .body = std::move(text)};
}

}  // namespace

Response AssetServer::serve(std::string_view path) const {
  if (path == "/") path = "/index.html";
  auto asset = std::ranges::find(assets_, path, &Asset::path);
  if (asset == assets_.end()) return plain(404, "not found");

  // decoded carries the buffer size in and the written size out. Output larger than the buffer
  // makes Brotli fail, and shorter output is caught by the size check.
  std::string body(asset->size, '\0');
  size_t decoded = body.size();
  auto* out = reinterpret_cast<uint8_t*>(body.data());
  if (BrotliDecoderDecompress(asset->brotli.size(), asset->brotli.data(), &decoded, out) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != asset->size)
    return plain(500, "damaged page file");

  Response response{.content_type = std::string(mime_type(path)), .body = std::move(body)};
  if (response.content_type == "text/html")
    response.headers.emplace_back("Content-Security-Policy", policy_);
  return response;
}

// For example, {{"default-src", "'self'"}, {"img-src", "data:"}} gives "default-src 'self';
// img-src data:"; no directives give an empty text.
std::string policy_text(std::span<const std::pair<std::string, std::string>> directives) {
  std::string text;
  for (const auto& [name, sources] : directives) {
    if (!text.empty()) text += "; ";
    text += name + " " + sources;
  }
  return text;
}

}  // namespace platform::webview
