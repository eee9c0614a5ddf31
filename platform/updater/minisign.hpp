#pragma once
// minisign signatures (Ed25519; the legacy "Ed" form signs the bytes, the
// "ED" form their BLAKE2b-512 hash). Keys and signatures arrive as the
// base64 text of the whole minisign file, comment lines included.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace platform::updater::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

std::expected<PublicKey, std::string> read_public_key(std::string_view encoded_file);

// Checks both the signature of the file open as `fd` and the global
// signature over the trusted comment; answers the trusted comment. The
// prehashed form reads the file in pieces; the legacy form maps it whole.
std::expected<std::string, std::string> verify(const PublicKey& key, std::string_view encoded_signature, int fd);

}  // namespace platform::updater::minisign
