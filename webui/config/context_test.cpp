/*
 * Checks the web UI context built by webui::inner() and the grant list from
 * webui::page_permissions(). The first test wraps the context's assets and CSP in an AssetServer.
 * It fetches the document, pulls the script, stylesheet and icon paths out of its HTML, and serves
 * each one back. The other tests pin the identity, window sizes, icon byte count, updater
 * endpoint, grant count and matching rules.
 */
#include "webui/config/context.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/webview/asset_server.hpp"
#include "platform/webview/permissions.hpp"

namespace {

// The exact header text that policy_text must produce from the config's CSP, so any change to the
// configured policy must be mirrored here.
constexpr const char* policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src ipc: http://ipc.localhost; object-src 'none'; frame-src 'none'";

// The path of the first `attribute="/..."` value after `marker` in `html`.
std::string referenced(const std::string& html, const std::string& marker, const std::string& attribute) {
  // The attribute is searched only from the marker onward, so with marker "<script" the first src
  // after the first script tag is taken.
  auto at = html.find(marker);
  // An empty result makes the later 200 check fail for that reference.
  if (at == std::string::npos) return "";
  at = html.find(attribute + "=\"", at);
  if (at == std::string::npos) return "";
  // Skips the attribute name plus the two characters =", so for src the value starts five
  // characters past the match.
  at += attribute.size() + 2;
  return html.substr(at, html.find('"', at) - at);
}

TEST(Context, ServesTheBuiltDocumentWithThePolicy) {
  auto context = webui::inner();
  ASSERT_TRUE(context) << context.error();
  platform::webview::AssetServer server(context->assets, platform::webview::policy_text(context->config.csp));

  auto document = server.serve("/index.html");
  EXPECT_EQ(document.status, 200);
  EXPECT_EQ(document.content_type, "text/html");
  EXPECT_TRUE(document.body.starts_with("<!doctype html>")) << document.body;
  EXPECT_NE(document.body.find("<title>Ombrix助手</title>"), std::string::npos);
  EXPECT_NE(document.body.find("<div id=\"app\"></div>"), std::string::npos);
  // Only the document carries the policy header, while the referenced files checked below must
  // carry none.
  ASSERT_EQ(document.headers.size(), 1u);
  EXPECT_EQ(document.headers[0].first, "Content-Security-Policy");
  EXPECT_EQ(document.headers[0].second, policy);
  EXPECT_EQ(server.serve("/").body, document.body);

  // Everything the document refers to is in the table, decompressed whole.
  struct Reference {
    std::string path;
    const char* type;
  };
  for (const auto& [path, type] : {Reference{referenced(document.body, "<script", "src"), "text/javascript"},
                                   Reference{referenced(document.body, "stylesheet", "href"), "text/css"},
                                   Reference{referenced(document.body, "rel=\"icon\"", "href"), "image/png"}}) {
    auto file = server.serve(path);
    EXPECT_EQ(file.status, 200) << path;
    EXPECT_EQ(file.content_type, type) << path;
    EXPECT_TRUE(file.headers.empty()) << path;
    // Looks the served path up in the context's own table by its path member, so a reference that
    // is missing from the table fails here.
    auto asset = std::ranges::find(context->assets, path, &platform::Asset::path);
    ASSERT_NE(asset, context->assets.end()) << path;
    EXPECT_EQ(file.body.size(), asset->size);
  }
  EXPECT_TRUE(server.serve("/icon.png").body.starts_with("\x89PNG\r\n"));

  // Refused cases are an unknown file, a trailing slash, a path without its leading slash and a
  // bare directory.
  for (const char* path : {"/missing.js", "/index.html/", "index.html", "/assets/"})
    EXPECT_EQ(server.serve(path).status, 404) << path;
}

TEST(Context, IdentityWindowAndIcon) {
  auto context = webui::inner();
  ASSERT_TRUE(context);
  EXPECT_EQ(context->config.identifier, "com.ombrix.assistant");
  EXPECT_EQ(context->package.version.patch, 4u);
  ASSERT_EQ(context->config.windows.size(), 1u);
  const auto& window = context->config.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Ombrix助手");
  // Packs both sides into one number: width 1120 and height 800 give 1120800, provided the height
  // stays under 1000.
  EXPECT_EQ(window.width * 1000 + window.height, 1120800);
  EXPECT_EQ(window.min_width * 1000 + window.min_height, 800680);
  EXPECT_EQ(context->icon.size(), 4096u);
  EXPECT_EQ(context->config.plugins["updater"]["endpoints"].size(), 1u);
}

TEST(Context, PagePermissions) {
  auto permissions = webui::page_permissions();
  // Equals the number of blank-separated command words across the whole grant table, so adding or
  // removing a command changes it.
  EXPECT_EQ(permissions.size(), 97u);
  using platform::webview::permitted;
  for (const char* granted : {"event.listen", "event.unlisten", "event.emit", "event.emit_to", "process.restart",
                              "resources.close", "updater.check", "updater.download", "updater.install",
                              "window.is_maximized", "window.toggle_maximize"})
    EXPECT_TRUE(permitted(permissions, granted, "main", true)) << granted;
  // Commands outside the table are refused, and so are partial names: a bare facility, an empty
  // facility or an empty command must not match.
  for (const char* refused : {"process.exit", "window.set_size", "window.close", "webview.set_zoom", "event",
                              "device_action", ".listen", "event."})
    EXPECT_FALSE(permitted(permissions, refused, "main", true)) << refused;
  // Grants hold for the window labelled main only, and the same command is refused from another
  // label or with the last argument false.
  EXPECT_FALSE(permitted(permissions, "event.listen", "other", true));
  EXPECT_FALSE(permitted(permissions, "event.listen", "main", false));
}

}  // namespace
