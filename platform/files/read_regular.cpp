#include "platform/files/read_regular.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform::files {
namespace {

// At most `count` bytes from `offset` on, fewer at the end of the file.
std::expected<std::string, int> read_at_most(int fd, off_t offset, std::size_t count) {
  std::string content;
  char buffer[65536];
  while (content.size() < count) {
    const std::size_t wanted = std::min(sizeof buffer, count - content.size());
    const ssize_t n = ::pread(fd, buffer, wanted, offset + static_cast<off_t>(content.size()));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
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
  auto content = read_at_most(fd, 0, limit + 1);
  if (content && content->size() > limit) return std::unexpected(EFBIG);
  return content;
}

std::expected<void, int> read_pieces(int fd, const std::function<void(std::string_view)>& take) {
  auto size = size_of(fd);
  if (!size) return std::unexpected(size.error());
  std::string buffer(read_piece_bytes, '\0');
  for (off_t offset = 0; offset < *size;) {
    const auto wanted = static_cast<std::size_t>(std::min<off_t>(*size - offset, static_cast<off_t>(buffer.size())));
    const ssize_t n = ::pread(fd, buffer.data(), wanted, offset);
    if (n == 0) break;  // the file shrank meanwhile
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    take(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    offset += n;
  }
  return {};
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
