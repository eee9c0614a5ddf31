#pragma once
// Answers requests for the page's files from the compressed asset table.
// Kept free of WebKit so that what the page receives can be tested directly.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/app/context.hpp"

namespace platform::webview {

struct Response {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

class AssetServer {
 public:
  AssetServer(std::span<const Asset> assets, std::string policy)
      : assets_(assets), policy_(std::move(policy)) {}

  // `path` is the URL path of the request; "/" stands for "/index.html".
  Response serve(std::string_view path) const;

 private:
  std::span<const Asset> assets_;
  std::string policy_;  // sent with every document
};

// The policy text: each directive and its sources, joined by "; ".
std::string policy_text(std::span<const std::pair<std::string, std::string>> directives);

}  // namespace platform::webview
