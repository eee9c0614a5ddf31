#include "platform/updater/package_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <string_view>

namespace platform::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view random_part = "XXXXXX";

// A download is given 120 seconds and an installation takes a few more, so no
// directory a live writer uses has stood unchanged this long. Where the lock
// tells nothing (a file system without locks, or a home shared by machines
// that each lock only for themselves), the age alone must.
constexpr std::time_t abandoned_after_seconds = 60 * 60;

std::string package_dir_prefix(const fs::path& target) { return "." + target.filename().string() + ".update-"; }

// Only the exact shape mkdtemp makes: another program's ".NAME.update-..."
// with a longer NAME or a copy with a suffix is not ours.
bool package_dir_name(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + random_part.size() || !name.starts_with(prefix)) return false;
  return std::ranges::all_of(name.substr(prefix.size()), [](unsigned char c) { return std::isalnum(c); });
}

bool own_file_name(std::string_view name) { return name == new_file_name || name == kept_file_name; }

// unlinkat never follows a link; an empty directory in a file's place goes too.
void remove_own_file(int dir_fd, const char* name) {
  if (::unlinkat(dir_fd, name, 0) != 0 && errno == EISDIR) ::unlinkat(dir_fd, name, AT_REMOVEDIR);
}

void remove_own_files(int dir_fd) {
  remove_own_file(dir_fd, new_file_name);
  remove_own_file(dir_fd, kept_file_name);
}

// Whether a running writer holds the directory open at `fd`. Otherwise the
// lock is ours until `fd` closes; a file system that has no locks to give
// tells nothing.
bool locked_by_another(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

// Whether `dir` holds nothing but a package's regular files, and neither it
// nor they changed after `cutoff`. A name of anyone else's in there (a
// subfolder, a link, a user's file) makes the whole directory not ours.
bool abandoned_package_dir(DIR* dir, std::time_t cutoff) {
  const int fd = ::dirfd(dir);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || status.st_mtime > cutoff) return false;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) return errno == 0;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!own_file_name(name) || ::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || status.st_mtime > cutoff)
      return false;
  }
}

}  // namespace

std::string package_dir_pattern(const fs::path& target) {
  return (target.parent_path() / (package_dir_prefix(target) + std::string(random_part))).string();
}

void remove_package_dir(int dir_fd, const fs::path& dir) {
  remove_own_files(dir_fd);
  ::rmdir(dir.c_str());
}

void remove_abandoned_package_dirs(const fs::path& target) {
  const std::string prefix = package_dir_prefix(target);
  DIR* beside = ::opendir(target.parent_path().c_str());
  if (beside == nullptr) return;
  const std::time_t cutoff = std::time(nullptr) - abandoned_after_seconds;
  const int parent_fd = ::dirfd(beside);
  while (const dirent* entry = ::readdir(beside)) {
    if (!package_dir_name(entry->d_name, prefix)) continue;
    // O_NOFOLLOW: a link of that name is left, and so is whatever it names.
    const int fd = ::openat(parent_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      continue;
    }
    if (!locked_by_another(fd) && abandoned_package_dir(dir, cutoff)) {
      remove_own_files(fd);
      ::unlinkat(parent_fd, entry->d_name, AT_REMOVEDIR);
    }
    ::closedir(dir);  // and with it the lock
  }
  ::closedir(beside);
}

}  // namespace platform::updater
