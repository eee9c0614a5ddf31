#include "platform/files/read_regular.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::files {
namespace {

// Reads until the end or one byte past the limit, whichever comes first.
std::expected<std::string, int> read_up_to(int fd, std::size_t limit) {
  std::string content;
  char buffer[65536];
  while (content.size() <= limit) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return content;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return std::unexpected(EFBIG);
}

std::expected<std::string, int> read_open(int fd, std::size_t limit) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(errno);
  if (S_ISDIR(info.st_mode)) return std::unexpected(EISDIR);
  if (!S_ISREG(info.st_mode)) return std::unexpected(EINVAL);
  if (info.st_size > static_cast<off_t>(limit)) return std::unexpected(EFBIG);
  return read_up_to(fd, limit);  // the size was a hint only: the file may grow meanwhile
}

}  // namespace

std::expected<std::string, int> read_regular(const std::filesystem::path& path, std::size_t limit) {
  // Non-blocking, so that opening a pipe or a device returns at once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  auto content = read_open(fd, limit);
  ::close(fd);
  return content;
}

}  // namespace platform::files
