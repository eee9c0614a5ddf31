#pragma once
// Reading a file that the program wrote itself, whatever now lies under its
// name: a pipe, a device, a directory or a huge file must neither block the
// caller nor fill its memory.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::files {

// The regular file at `path` (a symbolic link is followed) open for reading,
// for the caller to close; otherwise the errno of the failure: ENOENT when
// nothing is there (a link to nothing included), EISDIR for a directory,
// EINVAL for anything else that is no regular file (a pipe, a device).
// Never blocks.
std::expected<int, int> open_regular(const std::filesystem::path& path);

// The whole content of the regular file at `path`, at most `limit` bytes;
// otherwise the errors of open_regular, or EFBIG when it holds more.
std::expected<std::string, int> read_regular(const std::filesystem::path& path, std::size_t limit);

// The end of a file that may be too large to read whole.
struct Tail {
  std::string bytes;           // the last `limit` bytes, or all of them in a smaller file
  std::optional<char> before;  // the byte just before them, when there is one
};

// The end of the regular file at `path`; the errors of open_regular.
std::expected<Tail, int> read_regular_tail(const std::filesystem::path& path, std::size_t limit);

}  // namespace platform::files
