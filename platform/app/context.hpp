#pragma once
// The built-in application context: everything the shell reads at start-up.
// It is assembled once on the start-up thread and only read afterwards.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

struct WindowConfig {
  std::string label;
  std::string page;  // path of the document in the asset table, e.g. "index.html"
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool resizable = true;
  bool drag_drop = true;
  bool zoom_hotkeys = false;
};

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::vector<WindowConfig> windows;
  // Content security policy of every served document, directives in order.
  std::vector<std::pair<std::string, std::string>> csp;
  std::string dev_url;        // development page (only for development builds)
  std::string frontend_dist;  // built page directory, relative to the configuration
  std::vector<std::string> bundle_icons;
  nlohmann::json plugins;     // settings of the shell's facilities, by facility name
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
};

// One page file, brotli-compressed, under its URL path ("/index.html").
struct Asset {
  std::string_view path;
  std::span<const unsigned char> brotli;
  std::size_t size;  // bytes once decompressed
};

// One shell command granted to the program's own pages in matching windows.
struct Permission {
  std::string facility;
  std::string command;
  std::string window_pattern;  // glob over window labels
};

inline constexpr std::size_t icon_side = 32;
inline constexpr std::size_t icon_bytes = icon_side * icon_side * 4;

struct Context {
  Config config;
  PackageInfo package;
  std::span<const Asset> assets;
  std::span<const std::uint8_t> icon;  // icon_bytes of RGBA, rows top to bottom
  std::vector<Permission> permissions;
  // Windows whose page may call the program's own commands.
  std::string program_command_windows;
};

}  // namespace platform
