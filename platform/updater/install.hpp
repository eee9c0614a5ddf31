#pragma once
// Puts a downloaded AppImage in place of the running one.
#include <expected>
#include <filesystem>
#include <string>

#include "platform/updater/package_file.hpp"

namespace platform::updater {

// The running AppImage, as its runtime announces it in `APPIMAGE`: an
// absolute path to a regular file.
std::expected<std::filesystem::path, std::string> running_appimage();

// Replaces `target` by `package` with the old file's permissions. The old
// file is first kept in the package's directory (a hard link, or a copy on a
// file system without them); then one rename of the synced package takes
// its place, so `target` always names a whole program. A failure before the
// rename leaves `target` untouched; once the rename is done the replacement
// has succeeded, whatever follows.
std::expected<void, std::string> replace_file(const std::filesystem::path& target, PackageFile& package);

}  // namespace platform::updater
