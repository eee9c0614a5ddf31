// Putting a downloaded AppImage in place of the running one.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/updater/install.hpp"

namespace {

namespace fs = std::filesystem;
using platform::updater::replace_file;
using platform::updater::running_appimage;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class Install : public ::testing::Test {
 protected:
  Install() {
    std::string pattern = (fs::temp_directory_path() / "ombrix-install-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    target = dir / "Ombrix_Assistant.AppImage";
    std::ofstream(target, std::ios::binary) << old_bytes;
    fs::permissions(target, fs::perms(0755));
  }
  ~Install() override { fs::remove_all(dir); }
  std::vector<fs::path> entries() const {
    return {fs::directory_iterator(dir), fs::directory_iterator()};
  }

  fs::path dir, target;
  const std::string old_bytes = std::string("\x7f" "ELF old AppImage ", 18) + std::string(5000, 'o');
};

TEST_F(Install, ReplacesTheFileByteForByteAndKeepsItRunnable) {
  std::string fresh(200000, '\0');
  for (std::size_t i = 0; i < fresh.size(); ++i) fresh[i] = static_cast<char>(i * 31);
  ::umask(077);
  auto done = replace_file(target, fresh);
  ::umask(022);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read(target), fresh);
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0755));
  EXPECT_EQ(entries(), std::vector<fs::path>{target});  // no temporary directory left behind
}

TEST_F(Install, AFailedReplacementLeavesTheOldFileInPlace) {
  // The new file cannot be written whole: the child's file size limit stops it.
  pid_t child = ::fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    _exit(replace_file(target, std::string(100000, 'n')) ? 0 : 3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_TRUE(read(target) == old_bytes);
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0755));
  EXPECT_EQ(entries(), std::vector<fs::path>{target});
}

TEST_F(Install, TheRunningAppImageComesFromTheEnvironment) {
  fs::create_symlink(target, dir / "link.AppImage");
  const std::pair<const char*, bool> cases[] = {
      {"", false}, {"Ombrix_Assistant.AppImage", false}, {"/nonexistent/x.AppImage", false}, {"/", false},
  };
  for (const auto& [value, found] : cases) {
    ::setenv("APPIMAGE", value, 1);
    EXPECT_EQ(running_appimage().has_value(), found) << value;
  }
  ::setenv("APPIMAGE", (dir / "link.AppImage").c_str(), 1);
  EXPECT_EQ(running_appimage(), fs::canonical(target));
  ::unsetenv("APPIMAGE");
  EXPECT_FALSE(running_appimage());
}

}  // namespace
