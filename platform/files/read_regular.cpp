/*
 * Opens a path only when it names a regular file, non-blocking and close-on-exec, then reads it
 * with pread from offset zero in pieces of at most read_piece_bytes. read_regular gathers the
 * pieces into one string bounded by a limit, while read_regular_pieces passes each to the caller
 * up to the size fstat reported. Errors travel as errno values, and both entry points close the
 * descriptor they opened.
 */
#include "platform/files/read_regular.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform::files {
namespace {

// At most `count` bytes from the start, handed to `take` a piece at a time;
// fewer when the file ends first (it may have shrunk meanwhile).
std::expected<void, int> read_up_to(int fd, std::size_t count, const std::function<void(std::string_view)>& take) {
  std::string buffer(read_piece_bytes, '\0');
  for (std::size_t done = 0; done < count;) {
    const std::size_t wanted = std::min(buffer.size(), count - done);
    // pread takes the offset explicitly and leaves the file position alone; each piece starts
    // where the last one ended.
    const ssize_t n = ::pread(fd, buffer.data(), wanted, static_cast<off_t>(done));
    if (n == 0) break;
    if (n < 0) {
      // An interrupted read is retried at the same offset.
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    take(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<off_t, int> size_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(errno);
  return info.st_size;
}

std::expected<std::string, int> read_whole(int fd, std::size_t limit) {
  auto size = size_of(fd);
  if (!size) return std::unexpected(size.error());
  if (*size > static_cast<off_t>(limit)) return std::unexpected(EFBIG);
  // The size was a hint only: the file may grow meanwhile.
  std::string content;
  // Asking for one byte past the limit is what catches growth: with limit 10 and a file grown to
  // 12 bytes, 11 bytes arrive and the check below answers EFBIG.
  auto read = read_up_to(fd, limit + 1, [&](std::string_view piece) { content.append(piece); });
  if (!read) return std::unexpected(read.error());
  if (content.size() > limit) return std::unexpected(EFBIG);
  return content;
}

std::expected<void, int> read_pieces(int fd, const std::function<void(std::string_view)>& take) {
  auto size = size_of(fd);
  if (!size) return std::unexpected(size.error());
  return read_up_to(fd, static_cast<std::size_t>(*size), take);
}

}  // namespace

std::expected<int, int> open_regular(const std::filesystem::path& path) {
  // Non-blocking, so that opening a pipe or a device returns at once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  struct stat info {};
  int error = 0;
  if (::fstat(fd, &info) != 0) error = errno;
  else if (S_ISDIR(info.st_mode)) error = EISDIR;
  else if (!S_ISREG(info.st_mode)) error = EINVAL;
  // Every failure after a successful open closes the descriptor, so the caller owns it only on
  // success.
  if (error == 0) return fd;
  ::close(fd);
  return std::unexpected(error);
}

std::expected<std::string, int> read_regular(const std::filesystem::path& path, std::size_t limit) {
  auto fd = open_regular(path);
  if (!fd) return std::unexpected(fd.error());
  auto content = read_whole(*fd, limit);
  ::close(*fd);
  return content;
}

std::expected<void, int> read_regular_pieces(const std::filesystem::path& path,
                                             const std::function<void(std::string_view)>& take) {
  auto fd = open_regular(path);
  if (!fd) return std::unexpected(fd.error());
  auto read = read_pieces(*fd, take);
  ::close(*fd);
  return read;
}

}  // namespace platform::files
