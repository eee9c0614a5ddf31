#include "platform/updater/package_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform::updater {

namespace fs = std::filesystem;

std::expected<PackageFile, std::string> PackageFile::create_beside(const fs::path& target) {
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return std::unexpected(std::string("cannot make a temporary directory: ") + std::strerror(errno));
  fs::path dir(pattern);
  int fd = ::open((dir / "new").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0) {
    std::string error = std::string("cannot create ") + (dir / "new").string() + ": " + std::strerror(errno);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return std::unexpected(error);
  }
  return PackageFile(std::move(dir), fd);
}

PackageFile::PackageFile(fs::path dir, int fd) : dir_(std::move(dir)), path_(dir_ / "new"), fd_(fd) {}

PackageFile::PackageFile(PackageFile&& other) noexcept
    : dir_(std::move(other.dir_)), path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {
  other.dir_.clear();
}

PackageFile::~PackageFile() {
  if (fd_ >= 0) ::close(fd_);
  std::error_code ignored;
  if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

std::expected<void, std::string> PackageFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return std::unexpected("cannot write " + path_.string() + ": " + std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace platform::updater
