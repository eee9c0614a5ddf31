#pragma once
// The WebKit context shared by the windows: storage directories, the
// "ombrix" scheme that serves the page, and WebDriver automation on request.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/app/context.hpp"
#include "platform/webview/asset_server.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace platform::webview {

inline constexpr std::string_view scheme = "ombrix";
// Every page the shell serves lives under this origin.
inline constexpr std::string_view page_origin = "ombrix://localhost/";

bool is_own_page(std::string_view uri);

struct WebContextOptions {
  std::filesystem::path storage_dir;  // localStorage and other web data
  std::filesystem::path cache_dir;
  bool automation = false;
  std::string product_name;
  SemVer version;
  // The view an automation session drives (the window "main").
  std::function<WebKitWebView*()> automation_view;
};

class WebContext {
 public:
  WebContext(const Context& context, WebContextOptions options);
  ~WebContext();
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  WebKitWebContext* get() const { return context_; }
  bool automation() const { return options_.automation; }

 private:
  AssetServer server_;
  WebContextOptions options_;
  WebKitWebContext* context_;
};

}  // namespace platform::webview
