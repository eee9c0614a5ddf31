#include "platform/updater/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform::updater {
namespace {

namespace fs = std::filesystem;

std::string failed(const std::string& what) { return what + ": " + std::strerror(errno); }

std::expected<void, std::string> write_all(const fs::path& path, std::string_view bytes, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(failed("cannot create " + path.string()));
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      auto error = failed("cannot write " + path.string());
      ::close(fd);
      return std::unexpected(error);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // The mode given to open is narrowed by the umask; the new file must run like the old one.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
    auto error = failed("cannot finish " + path.string());
    ::close(fd);
    return std::unexpected(error);
  }
  if (::close(fd) != 0) return std::unexpected(failed("cannot close " + path.string()));
  return {};
}

void sync_directory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

std::expected<void, std::string> swap_in(const fs::path& target, const fs::path& fresh, const fs::path& kept) {
  if (::rename(target.c_str(), kept.c_str()) != 0) return std::unexpected(failed("cannot move the old file aside"));
  if (::rename(fresh.c_str(), target.c_str()) == 0) return {};
  auto error = failed("cannot move the new file into place");
  if (::rename(kept.c_str(), target.c_str()) != 0)
    return std::unexpected(error + "; the old file is kept as " + kept.string());
  return std::unexpected(error);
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

std::expected<void, std::string> replace_file(const fs::path& target, std::string_view bytes) {
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) return std::unexpected(failed("cannot read " + target.string()));
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(failed("cannot make a temporary directory"));
  const fs::path dir(pattern);
  const fs::path fresh = dir / "new", kept = dir / "old";

  auto done = write_all(fresh, bytes, old.st_mode & 07777);
  if (done) done = swap_in(target, fresh, kept);
  if (done) sync_directory(target.parent_path());
  std::error_code ignored;
  // The old file stays behind only when it could not be put back.
  if (done || !fs::exists(kept, ignored)) fs::remove_all(dir, ignored);
  return done;
}

}  // namespace platform::updater
