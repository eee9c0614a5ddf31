/*
 * Builds the fixed application configuration: product identity, one main window, the
 * content-security-policy directives, the development address, bundle icons and the updater plugin
 * settings. The update endpoint host and public key come from settings.hpp. A new Config is built
 * on every call, and context.cpp checks its version and development address before using it.
 */
#include <string>

#include "settings.hpp"
#include "webui/config/context.hpp"

namespace webui {
namespace {

// The endpoint keeps {{target}}, {{arch}} and {{current_version}} as literal placeholders; nothing
// here fills them in. requireSignedVersion is set in the same object.
nlohmann::json updater_settings() {
  std::string endpoint = std::string("https://") + settings::update_host +
                         "/api/v1/updates/assistant/{{target}}/{{arch}}/{{current_version}}?channel=official";
  return nlohmann::json::object({
      {"endpoints", nlohmann::json::array({endpoint})},
      {"pubkey", settings::update_pubkey},
      {"requireSignedVersion", true},
      {"windows", nlohmann::json::object({{"installMode", "passive"}})},
  });
}

}  // namespace

// The version text must be exactly three dot-separated numbers and dev_url must contain a scheme
// before "://", or inner() refuses the whole configuration.
platform::Config configuration() {
  return platform::Config{
      .product_name = "Ombrix Assistant",
      .version = "0.1.4",
      .identifier = "com.ombrix.assistant",
      .description = "Ombrix Assistant - Android device activation and diagnostics",
      .windows = {platform::WindowConfig{
          .label = "main",
          .page = "index.html",
          .title = "Ombrix助手",
          .width = 1120,
          .height = 800,
          .min_width = 800,
          .min_height = 680,
          .resizable = true,
          .drag_drop = true,
          .zoom_hotkeys = false,
      }},
      .csp = {{"default-src", "'self'"},
              {"script-src", "'self'"},
              {"style-src", "'self' 'unsafe-inline'"},
              {"img-src", "'self' data:"},
              {"connect-src", "ipc: http://ipc.localhost"},
              {"object-src", "'none'"},
              {"frame-src", "'none'"}},
      .dev_url = "http://127.0.0.1:1420/",
      .frontend_dist = "../dist",
      .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                       "icons/icon.ico"},
      .plugins = nlohmann::json::object({{"updater", updater_settings()}}),
  };
}

}  // namespace webui
