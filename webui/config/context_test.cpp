#include "webui/config/context.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/webview/asset_server.hpp"
#include "platform/webview/permissions.hpp"

namespace {

constexpr const char* policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src ipc: http://ipc.localhost; object-src 'none'; frame-src 'none'";

std::string built_file(const std::string& name) {
  std::ifstream in(std::string(OMBRIX_SOURCE_DIR) + "/webui/page/dist/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Context, ServesTheBuiltDocumentWithThePolicy) {
  auto context = webui::inner();
  ASSERT_TRUE(context) << context.error();
  platform::webview::AssetServer server(context->assets, platform::webview::policy_text(context->config.csp));

  for (const char* path : {"/index.html", "/"}) {
    auto response = server.serve(path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "text/html");
    EXPECT_EQ(response.body, built_file("index.html"));
    ASSERT_EQ(response.headers.size(), 1u);
    EXPECT_EQ(response.headers[0].first, "Content-Security-Policy");
    EXPECT_EQ(response.headers[0].second, policy);
  }
  auto icon = server.serve("/icon.png");
  EXPECT_EQ(icon.content_type, "image/png");
  EXPECT_EQ(icon.body, built_file("icon.png"));
  EXPECT_TRUE(icon.headers.empty());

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
  EXPECT_EQ(window.width * 1000 + window.height, 1120800);
  EXPECT_EQ(window.min_width * 1000 + window.min_height, 800680);
  EXPECT_EQ(context->icon.size(), 4096u);
  EXPECT_EQ(context->config.plugins["updater"]["endpoints"].size(), 1u);
}

TEST(Context, PagePermissions) {
  auto permissions = webui::page_permissions();
  EXPECT_EQ(permissions.size(), 97u);
  using platform::webview::permitted;
  for (const char* granted : {"event.listen", "event.unlisten", "event.emit", "event.emit_to", "process.restart",
                              "resources.close", "updater.check", "updater.download", "updater.install",
                              "window.is_maximized", "window.toggle_maximize"})
    EXPECT_TRUE(permitted(permissions, granted, "main", true)) << granted;
  for (const char* refused : {"process.exit", "window.set_size", "window.close", "webview.set_zoom", "event",
                              "device_action", ".listen", "event."})
    EXPECT_FALSE(permitted(permissions, refused, "main", true)) << refused;
  EXPECT_FALSE(permitted(permissions, "event.listen", "other", true));
  EXPECT_FALSE(permitted(permissions, "event.listen", "main", false));
}

}  // namespace
