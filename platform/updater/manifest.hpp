#pragma once
// What an update server answers to a check: the offered release and the
// package entry for this platform.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/updater/version.hpp"

namespace platform::updater {

struct Manifest {
  Version version;
  std::string notes;
  std::optional<std::string> pub_date;  // as sent, once it parsed as RFC 3339
  std::string url;
  std::string signature;  // base64 of a minisign signature file
  nlohmann::json raw;
};

// `platform_keys` in order of preference, e.g. "linux-x86_64-appimage", "linux-x86_64".
std::expected<Manifest, std::string> read_manifest(std::string_view text,
                                                   std::initializer_list<std::string_view> platform_keys);

bool valid_rfc3339(std::string_view text);

}  // namespace platform::updater
