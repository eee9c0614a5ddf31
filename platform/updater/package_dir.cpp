#include "platform/updater/package_dir.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string_view>

namespace platform::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view random_part = "XXXXXX";

std::string package_dir_prefix(const fs::path& target) { return "." + target.filename().string() + ".update-"; }

// Only the exact shape mkdtemp makes: another program's ".NAME.update-..."
// with a longer NAME or a copy with a suffix is not ours.
bool package_dir_name(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + random_part.size() || !name.starts_with(prefix)) return false;
  return std::ranges::all_of(name.substr(prefix.size()), [](unsigned char c) { return std::isalnum(c); });
}

}  // namespace

std::string package_dir_pattern(const fs::path& target) {
  return (target.parent_path() / (package_dir_prefix(target) + std::string(random_part))).string();
}

void remove_package_dir(DIR* dir, int parent_fd, const char* name) {
  const int fd = ::dirfd(dir);
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view entry_name(entry->d_name);
    if (entry_name == "." || entry_name == "..") continue;
    // unlinkat never follows a link; a directory goes only when empty.
    if (::unlinkat(fd, entry->d_name, 0) != 0 && errno == EISDIR) ::unlinkat(fd, entry->d_name, AT_REMOVEDIR);
  }
  ::unlinkat(parent_fd, name, AT_REMOVEDIR);
}

void remove_abandoned_package_dirs(const fs::path& target) {
  const std::string prefix = package_dir_prefix(target);
  DIR* beside = ::opendir(target.parent_path().c_str());
  if (beside == nullptr) return;
  const int parent_fd = ::dirfd(beside);
  while (const dirent* entry = ::readdir(beside)) {
    if (!package_dir_name(entry->d_name, prefix)) continue;
    // O_NOFOLLOW: a link of that name is left, and so is whatever it names.
    int fd = ::openat(parent_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);  // a running process writes there, or locks are not to be had
      continue;
    }
    if (DIR* dir = ::fdopendir(fd)) {
      remove_package_dir(dir, parent_fd, entry->d_name);
      ::closedir(dir);
    } else {
      ::close(fd);
    }
  }
  ::closedir(beside);
}

}  // namespace platform::updater
