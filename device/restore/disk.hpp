#pragma once
// The file steps of the restore records, behind one small interface so that
// tests can stop the work at any step and look at what is left on disk.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace device {

class Disk {
 public:
  virtual ~Disk() = default;

  // With all missing parents, mode 0777 before the umask; an existing directory is fine.
  virtual bool create_directories(const std::filesystem::path& dir) = 0;
  // Whether anything at all (also a dangling link) exists under the name.
  virtual bool exists(const std::filesystem::path& path) = 0;
  // Whether the name leads to something once links are followed: a link to
  // nothing does not, and any error counts as nothing.
  virtual bool resolves(const std::filesystem::path& path) = 0;
  // The whole content of a regular file of at most 64 KiB (links followed),
  // or the errno of the failure (ENOENT: nothing there; EISDIR: a directory;
  // EINVAL: a pipe, a device; EFBIG: larger). Never blocks.
  virtual std::expected<std::string, int> read_file(const std::filesystem::path& path) = 0;
  // A regular file of any size open for reading (links followed), or the
  // errno of the failure as for read_file. Never blocks.
  virtual std::expected<int, int> open_to_read(const std::filesystem::path& path) = 0;
  // Up to buffer.size() bytes; 0 at the end of the file.
  virtual std::expected<std::size_t, int> read_some(int fd, std::span<char> buffer) = 0;
  // A new file, mode 0666 before the umask, refused when the name exists; -1 on failure.
  virtual int create_new(const std::filesystem::path& path) = 0;
  virtual bool write_all(int fd, std::string_view bytes) = 0;
  virtual bool sync(int fd) = 0;
  virtual void close(int fd) = 0;
  // Makes the directory's entries (a rename, a new file) durable.
  virtual bool sync_directory(const std::filesystem::path& dir) = 0;
  virtual bool rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual bool remove(const std::filesystem::path& path) = 0;
  // Wall-clock nanoseconds since the Unix epoch; 0 before it.
  virtual std::uint64_t now_ns() = 0;
};

// The real file system and clock.
Disk& local_disk();

}  // namespace device
