#pragma once
// Files that look as if nobody had touched them for a while, for code that
// judges a file by its age.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include <gtest/gtest.h>

namespace ombrix::test {

// `path` and all it holds look untouched for two hours; links are not followed.
inline void date_back(const std::filesystem::path& path) {
  const timespec two_hours_ago{.tv_sec = std::time(nullptr) - 2 * 60 * 60, .tv_nsec = 0};
  const timespec times[2] = {two_hours_ago, two_hours_ago};
  auto set = [&](const std::filesystem::path& p) {
    EXPECT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
  };
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path)))
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) set(entry.path());
  set(path);
}

}  // namespace ombrix::test
