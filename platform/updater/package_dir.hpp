#pragma once
// The private directory a package is written to beside the AppImage it is to
// replace, ".NAME.update-XXXXXX". Its writer holds a lock on the directory
// for as long as it uses it and puts nothing in it but the package ("new")
// and, while installing, the old AppImage ("old").
#include <filesystem>
#include <string>

namespace platform::updater {

inline constexpr const char* new_file_name = "new";
inline constexpr const char* kept_file_name = "old";

// The mkdtemp pattern of a package directory beside `target`.
std::string package_dir_pattern(const std::filesystem::path& target);

// Removes the package directory `dir` that this process made (`dir_fd` is
// open on it): its two files, then the directory. Neither file may still be
// open: FUSE and NFS keep a removed open file as a hidden name inside, and
// the directory then stays. Errors leave the rest in place.
void remove_package_dir(int dir_fd, const std::filesystem::path& dir);

// Removes the package directories beside `target` that are certainly
// abandoned: nobody holds them locked, they hold nothing but the package's
// own regular files, and neither they nor those files have changed for an
// hour. Nothing else there is touched, and failures are ignored.
void remove_abandoned_package_dirs(const std::filesystem::path& target);

}  // namespace platform::updater
