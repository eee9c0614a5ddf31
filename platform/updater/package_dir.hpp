#pragma once
// The private directory a package is written to beside the AppImage it is to
// replace, ".NAME.update-XXXXXX". Its writer holds a lock on the directory
// for as long as it uses it, so one whose lock is free was left by a process
// that ended without cleaning up (killed, crashed, logged out).
#include <dirent.h>

#include <filesystem>
#include <string>

namespace platform::updater {

inline constexpr const char* new_file_name = "new";
inline constexpr const char* kept_file_name = "old";

// The mkdtemp pattern of a package directory beside `target`.
std::string package_dir_pattern(const std::filesystem::path& target);

// Removes what `dir` holds (files, links but never what they name, empty
// directories), then the directory, `name` in `parent_fd`. Errors leave
// the rest in place.
void remove_package_dir(DIR* dir, int parent_fd, const char* name);

// Removes the package directories beside `target` that nobody holds
// locked; nothing else there is touched, and failures are ignored.
void remove_abandoned_package_dirs(const std::filesystem::path& target);

}  // namespace platform::updater
