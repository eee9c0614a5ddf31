#pragma once
// The update facility: asks the update server whether a newer release is
// offered, and downloads it. A download is answered only once its minisign
// signature verifies with the built-in key and names the announced version.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/client.hpp"
#include "platform/updater/manifest.hpp"
#include "platform/updater/package_file.hpp"

namespace platform::updater {

struct Settings {
  std::vector<std::string> endpoints;  // URL templates, tried in order
  std::string pubkey;                  // base64 of a minisign public-key file
  bool require_signed_version = true;
  std::string current_version;
};

// Reads the facility's settings object ("endpoints", "pubkey",
// "requireSignedVersion") beside the application's version.
std::expected<Settings, std::string> settings_from(const nlohmann::json& object, std::string current_version);

// This build's platform: what the endpoint template and the manifest name.
inline constexpr const char* target = "linux";
inline constexpr const char* arch = "x86_64";
inline constexpr const char* bundle_type = "appimage";

struct Update {
  std::string current_version;
  Manifest manifest;
  http::Headers headers;  // the page's, sent again with the download
};

std::string endpoint_url(const std::string& endpoint_template, const std::string& current_version);

// nullopt: no newer release.
std::expected<std::optional<Update>, std::string> check(const Settings& settings, http::Headers headers,
                                                        std::chrono::milliseconds limit);

struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> progress;
  std::function<void()> finished;
};

// The package, written as it arrives to a file beside `target` (the
// AppImage it is to replace) and verified there.
std::expected<PackageFile, std::string> download(const Settings& settings, const Update& update,
                                                 const std::filesystem::path& target,
                                                 std::chrono::milliseconds limit, const DownloadEvents& events);

// The signature test on its own: a good signature by `pubkey` of the file
// open as `fd`, whose trusted comment names `version` when the settings ask
// for it.
std::expected<void, std::string> verify_package(const Settings& settings, const std::string& signature,
                                                const Version& version, int fd);

}  // namespace platform::updater
