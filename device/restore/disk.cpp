/*
 * Implements the Disk interface with POSIX calls and the platform file helpers. local_disk hands
 * every caller the same single instance.
 */
#include "device/restore/disk.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "platform/files/read_regular.hpp"
#include "platform/files/sync_directory.hpp"
#include "platform/files/write_all.hpp"

namespace device {

namespace {

// Every file read here is a record of a few hundred bytes that the program
// wrote itself; more than this is not one of them.
constexpr std::size_t record_limit = 64 * 1024;

class LocalDisk final : public Disk {
 public:
  bool create_directories(const std::filesystem::path& dir) override {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // An existing directory counts as success; a file at that path fails the is_directory check.
    return !error && std::filesystem::is_directory(dir, error);
  }

  bool exists(const std::filesystem::path& path) override {
    struct stat info {};
    // lstat does not follow links, so a dangling link counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
  }

  bool resolves(const std::filesystem::path& path) override {
    struct stat info {};
    // stat follows links, so a link to nothing does not resolve.
    return ::stat(path.c_str(), &info) == 0;
  }

  std::expected<std::string, int> read_file(const std::filesystem::path& path) override {
    return platform::files::read_regular(path, record_limit);
  }

  std::expected<int, int> open_to_read(const std::filesystem::path& path) override {
    return platform::files::open_regular(path);
  }

  std::expected<std::size_t, int> read_some(int fd, std::span<char> buffer) override {
    // A read interrupted by a signal (EINTR) is retried; any other error is returned as its errno.
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return std::unexpected(errno);
    }
  }

  int create_new(const std::filesystem::path& path) override {
    // O_EXCL refuses any existing name, links included. O_CLOEXEC keeps the descriptor out of
    // child processes this program starts.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }

  bool write_all(int fd, std::string_view bytes) override {
    return platform::files::write_all(fd, bytes).has_value();
  }

  bool sync(int fd) override { return ::fsync(fd) == 0; }

  // The result of close is ignored; durability comes from the earlier sync.
  void close(int fd) override { ::close(fd); }

  bool sync_directory(const std::filesystem::path& dir) override { return platform::files::sync_directory(dir); }

  bool rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }

  // unlink removes a file or a link, never a directory.
  bool remove(const std::filesystem::path& path) override { return ::unlink(path.c_str()) == 0; }

  std::uint64_t now_ns() override {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // A clock set before the epoch is clamped to 0.
    return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
  }
};

}  // namespace

Disk& local_disk() {
  // A function-local static is built once, and its initialisation is thread-safe since C++11.
  static LocalDisk disk;
  return disk;
}

}  // namespace device
