#pragma once
// Reading a file that the program wrote itself, whatever now lies under its
// name: a pipe, a device, a directory or a huge file must neither block the
// caller nor fill its memory.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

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

// How much of a file read_regular_pieces hands over at a time, at most.
inline constexpr std::size_t read_piece_bytes = 65536;

// The content of the regular file at `path`, handed to `take` in pieces of
// at most read_piece_bytes, up to the size the file had when it was opened:
// a file that keeps growing meanwhile still ends. Otherwise the errors of
// open_regular, or of a read, which may come after some pieces.
std::expected<void, int> read_regular_pieces(const std::filesystem::path& path,
                                             const std::function<void(std::string_view)>& take);

}  // namespace platform::files
