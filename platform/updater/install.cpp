#include "platform/updater/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files/sync_directory.hpp"

namespace platform::updater {
namespace {

namespace fs = std::filesystem;

std::string failed(const std::string& what) { return what + ": " + std::strerror(errno); }

std::expected<void, std::string> keep_old(const fs::path& target, const fs::path& kept) {
  if (::link(target.c_str(), kept.c_str()) == 0) return {};
  std::error_code error;
  if (fs::copy_file(target, kept, error)) return {};
  return std::unexpected("cannot keep the old file: " + error.message());
}

}  // namespace

std::expected<fs::path, std::string> running_appimage() {
  const char* value = std::getenv("APPIMAGE");
  if (value == nullptr || *value == '\0') return std::unexpected("the program does not run as an AppImage");
  fs::path path(value);
  std::error_code error;
  if (!path.is_absolute() || !fs::is_regular_file(path, error))
    return std::unexpected("APPIMAGE does not name the running AppImage file");
  // A link to the AppImage stays a link; the file it names is replaced.
  auto real = fs::canonical(path, error);
  if (error) return std::unexpected("cannot resolve APPIMAGE: " + error.message());
  return real;
}

std::expected<void, std::string> replace_file(const fs::path& target, PackageFile& package) {
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) return std::unexpected(failed("cannot read " + target.string()));
  auto moved = package.while_in_use([&](int fd) -> std::expected<void, std::string> {
    // The package was made private; the new file must run like the old one.
    if (::fchmod(fd, old.st_mode & 07777) != 0 || ::fsync(fd) != 0)
      return std::unexpected(failed("cannot finish " + package.path().string()));
    if (auto kept = keep_old(target, package.kept_path()); !kept) return kept;
    if (::rename(package.path().c_str(), target.c_str()) != 0)
      return std::unexpected(failed("cannot move the new file into place"));
    return {};
  });
  if (!moved) return moved;
  // The new file is in place: the update has succeeded. A failed sync only
  // leaves the rename to reach the disk later, no reason to stop the restart.
  platform::files::sync_directory(target.parent_path());
  ::unlink(package.kept_path().c_str());
  return {};
}

}  // namespace platform::updater
