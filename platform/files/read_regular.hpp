#pragma once
// Reading a small file that the program wrote itself, whatever now lies
// under its name: a pipe, a device, a directory or a huge file must neither
// block the caller nor fill its memory.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace platform::files {

// The whole content of the regular file at `path` (a symbolic link is
// followed), at most `limit` bytes; otherwise the errno of the failure:
// ENOENT when nothing is there (a link to nothing included), EISDIR for a
// directory, EINVAL for anything else that is no regular file (a pipe, a
// device), EFBIG when it holds more than `limit` bytes.
std::expected<std::string, int> read_regular(const std::filesystem::path& path, std::size_t limit);

}  // namespace platform::files
