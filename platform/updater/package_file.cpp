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

struct OpenPackage {
  int dir_fd;
  int fd;
  std::shared_ptr<std::mutex> in_use;
};

// The package directories of this process, for its end. The mutex also keeps
// this process's own sweep away from a directory that is made but not yet
// locked, and the end away from a package's descriptor while it is closed.
struct OpenPackages {
  std::mutex mutex;
  std::map<fs::path, OpenPackage> dirs;
  bool ended = false;
};

OpenPackages& open_packages() {
  // Never destroyed: a download on another thread may still use it while the process exits.
  static auto* packages = new OpenPackages();
  return *packages;
}

std::string failed(const std::string& what) { return what + ": " + std::strerror(errno); }

// Lets go of the open package file while another thread may still use `fd`:
// closing it would free the number for whatever file is opened next, which
// that thread would then write to. An O_PATH descriptor keeps the number
// taken, and every write, read or chmod through it fails.
void cut_off(int fd) {
  const int nowhere = ::open("/dev/null", O_PATH | O_CLOEXEC);
  if (nowhere < 0) return;
  ::dup3(nowhere, fd, O_CLOEXEC);
  ::close(nowhere);
}

}  // namespace

std::expected<PackageFile, std::string> PackageFile::create_beside(const fs::path& target) {
  auto& packages = open_packages();
  std::lock_guard lock(packages.mutex);
  if (packages.ended) return std::unexpected("the program is ending");
  remove_abandoned_package_dirs(target);

  std::string dir = package_dir_pattern(target);
  if (::mkdtemp(dir.data()) == nullptr) return std::unexpected(failed("cannot make a temporary directory"));
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) {
    std::string error = failed("cannot open " + dir);
    ::rmdir(dir.c_str());
    return std::unexpected(error);
  }
  // Waited for: another process's sweep holds a directory this new only
  // while it looks inside, and leaves it, being fresh. Where the file system
  // has no locks, no sweep gets one either.
  while (::flock(dir_fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  const int fd = ::openat(dir_fd, new_file_name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0) {
    std::string error = failed("cannot create " + dir + "/" + new_file_name);
    remove_package_dir(dir_fd, dir);
    ::close(dir_fd);
    return std::unexpected(error);
  }
  auto in_use = std::make_shared<std::mutex>();
  packages.dirs.emplace(dir, OpenPackage{dir_fd, fd, in_use});
  return PackageFile(fs::path(dir), dir_fd, fd, std::move(in_use));
}

PackageFile::PackageFile(fs::path dir, int dir_fd, int fd, std::shared_ptr<std::mutex> in_use)
    : dir_(std::move(dir)), path_(dir_ / new_file_name), dir_fd_(dir_fd), fd_(fd), in_use_(std::move(in_use)) {}

PackageFile::PackageFile(PackageFile&& other) noexcept
    : dir_(std::move(other.dir_)),
      path_(std::move(other.path_)),
      dir_fd_(std::exchange(other.dir_fd_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      in_use_(std::move(other.in_use_)) {}

PackageFile::~PackageFile() {
  if (dir_fd_ < 0) return;  // moved from
  auto& packages = open_packages();
  std::lock_guard lock(packages.mutex);
  // Closed before it is removed, or FUSE and NFS keep it hidden in the directory.
  ::close(fd_);
  // Otherwise the program's end has removed it already.
  if (packages.dirs.erase(dir_) != 0) remove_package_dir(dir_fd_, dir_);
  ::close(dir_fd_);  // the lock goes last
}

fs::path PackageFile::kept_path() const { return dir_ / kept_file_name; }

std::expected<void, std::string> PackageFile::append(std::string_view bytes) {
  if (auto written = while_in_use([&](int fd) { return files::write_all(fd, bytes); }); !written)
    return std::unexpected("cannot write " + path_.string() + ": " + std::strerror(written.error()));
  return {};
}

void remove_packages_at_exit() {
  auto& packages = open_packages();
  std::lock_guard lock(packages.mutex);
  packages.ended = true;
  for (const auto& [dir, open] : packages.dirs) {
    std::lock_guard use(*open.in_use);  // an unfinished use lets go of its file first
    cut_off(open.fd);
    remove_package_dir(open.dir_fd, dir);
  }
  packages.dirs.clear();
}

}  // namespace platform::updater
