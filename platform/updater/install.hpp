#pragma once
// Puts a downloaded AppImage in place of the running one.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::updater {

// The running AppImage, as its runtime announces it in `APPIMAGE`: an
// absolute path to a regular file.
std::expected<std::filesystem::path, std::string> running_appimage();

// Writes `bytes` beside `target` with the old file's permissions, then swaps
// it in. The old file is kept in a temporary directory in the same directory
// (so on the same file system) until the new one is in place, and put back
// when the swap fails. On failure `target` holds the old bytes.
std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace platform::updater
