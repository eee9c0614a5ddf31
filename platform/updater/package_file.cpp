#include "platform/updater/package_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/files/write_all.hpp"
#include "platform/updater/package_dir.hpp"

namespace platform::updater {
namespace {

namespace fs = std::filesystem;

// The package directories of this process, for its end. The mutex also keeps
// this process's own sweep away from a directory that is made but not yet
// locked.
struct OpenPackages {
  std::mutex mutex;
  std::map<fs::path, DIR*> dirs;
  bool ended = false;
};

OpenPackages& open_packages() {
  // Never destroyed: a download on another thread may still use it while the process exits.
  static auto* packages = new OpenPackages();
  return *packages;
}

std::string failed(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::expected<PackageFile, std::string> PackageFile::create_beside(const fs::path& target) {
  auto& packages = open_packages();
  std::lock_guard lock(packages.mutex);
  if (packages.ended) return std::unexpected("the program is ending");
  remove_abandoned_package_dirs(target);

  std::string dir = package_dir_pattern(target);
  if (::mkdtemp(dir.data()) == nullptr) return std::unexpected(failed("cannot make a temporary directory"));
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* locked_dir = dir_fd < 0 ? nullptr : ::fdopendir(dir_fd);
  if (locked_dir == nullptr) {
    std::string error = failed("cannot open " + dir);
    if (dir_fd >= 0) ::close(dir_fd);
    ::rmdir(dir.c_str());
    return std::unexpected(error);
  }
  // Waited for: only another process's sweep can hold a directory this new,
  // and when it lets go the directory is gone, which the file's creation
  // then reports. Where the file system has no locks, no sweep gets one either.
  while (::flock(dir_fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  const int fd = ::openat(dir_fd, new_file_name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0) {
    std::string error = failed("cannot create " + dir + "/" + new_file_name);
    remove_package_dir(locked_dir, AT_FDCWD, dir.c_str());
    ::closedir(locked_dir);
    return std::unexpected(error);
  }
  packages.dirs.emplace(dir, locked_dir);
  return PackageFile(fs::path(dir), locked_dir, fd);
}

PackageFile::PackageFile(fs::path dir, DIR* locked_dir, int fd)
    : dir_(std::move(dir)), path_(dir_ / new_file_name), locked_dir_(locked_dir), fd_(fd) {}

PackageFile::PackageFile(PackageFile&& other) noexcept
    : dir_(std::move(other.dir_)),
      path_(std::move(other.path_)),
      locked_dir_(std::exchange(other.locked_dir_, nullptr)),
      fd_(std::exchange(other.fd_, -1)) {}

PackageFile::~PackageFile() {
  if (locked_dir_ == nullptr) return;  // moved from
  {
    auto& packages = open_packages();
    std::lock_guard lock(packages.mutex);
    packages.dirs.erase(dir_);
    remove_package_dir(locked_dir_, AT_FDCWD, dir_.c_str());
  }
  ::close(fd_);
  ::closedir(locked_dir_);  // the lock goes last
}

fs::path PackageFile::kept_path() const { return dir_ / kept_file_name; }

std::expected<void, std::string> PackageFile::append(std::string_view bytes) {
  if (auto written = files::write_all(fd_, bytes); !written)
    return std::unexpected("cannot write " + path_.string() + ": " + std::strerror(written.error()));
  return {};
}

void remove_packages_at_exit() {
  auto& packages = open_packages();
  std::lock_guard lock(packages.mutex);
  packages.ended = true;
  for (auto& [dir, locked_dir] : packages.dirs) remove_package_dir(locked_dir, AT_FDCWD, dir.c_str());
}

}  // namespace platform::updater
