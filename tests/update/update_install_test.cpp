// Putting a downloaded AppImage in place of the running one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "platform/updater/install.hpp"

namespace {

namespace fs = std::filesystem;
using platform::updater::PackageFile;
using platform::updater::replace_file;
using platform::updater::running_appimage;

// A binary read of the whole file; a missing file reads as empty.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What the update facility does with a package: written beside the AppImage
// as it arrives, then installed. `meddle` runs between the two.
std::expected<void, std::string> install(const fs::path& target, std::string_view bytes,
                                         const std::function<void(PackageFile&)>& meddle = {}) {
  // Follows the update path of create_beside, append and replace_file. The first failing step's
  // error is returned, and target is untouched until replace_file. meddle lets a case damage the
  // package between writing and installing.
  auto package = PackageFile::create_beside(target);
  if (!package) return std::unexpected(package.error());
  if (auto written = package->append(bytes); !written) return written;
  if (meddle) meddle(*package);
  return replace_file(target, *package);
}

class Install : public ::testing::Test {
 protected:
  // Each test gets a fresh directory holding an executable target of mode 0755 with known old
  // contents.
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
  // The literal is split because "\x7fELF" would read E and F as further hex digits of the escape.
  // 18 covers the escaped byte plus the 17 characters of "ELF old AppImage ", and the 5000 'o's
  // follow, giving 5018 bytes.
  const std::string old_bytes = std::string("\x7f" "ELF old AppImage ", 18) + std::string(5000, 'o');
};

TEST_F(Install, ReplacesTheFileByteForByteAndKeepsItRunnable) {
  // i * 31 truncated to char gives a repeating but non-uniform byte pattern.
  std::string fresh(200000, '\0');
  for (std::size_t i = 0; i < fresh.size(); ++i) fresh[i] = static_cast<char>(i * 31);
  ::umask(077);
  // Under umask 077, newly created files get no group or other permissions, yet the test expects
  // 0755 afterwards, so the installed mode must not come from the umask.
  auto done = install(target, fresh);
  ::umask(022);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read(target), fresh);
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0755));
  EXPECT_EQ(entries(), std::vector<fs::path>{target});  // no temporary directory left behind
}

// Installs two versions of different lengths alternately, up to 200 times, while another thread
// keeps opening the path. Every open must succeed and see one of the three whole sizes.
TEST_F(Install, TheAppImagePathAlwaysNamesAWholeProgram) {
  const std::string versions[] = {std::string(100000, 'a'), std::string(150000, 'b')};
  std::atomic<bool> installing = true;
  std::atomic<int> looks = 0, missing = 0, partial = 0;
  // Watches the path from another thread through many installations.
  std::thread watcher([&] {
    // looks counts the samples; the later check that it exceeds 200 makes sure the watcher
    // actually ran during the installs.
    while (installing) {
      ++looks;
      int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        ++missing;
        continue;
      }
      struct stat seen {};
      ::fstat(fd, &seen);
      auto size = static_cast<std::size_t>(seen.st_size);
      // Any size other than the three whole files counts as a partial file.
      if (size != old_bytes.size() && size != versions[0].size() && size != versions[1].size()) ++partial;
      ::close(fd);
    }
  });
  std::string failure;
  // The loop stops at the first failure. Round 199 is odd, so the last install is versions[1], as
  // checked below.
  for (int round = 0; round < 200 && failure.empty(); ++round)
    if (auto done = install(target, versions[round % 2]); !done) failure = done.error();
  installing = false;
  watcher.join();
  EXPECT_EQ(failure, "");
  EXPECT_GT(looks, 200);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(partial, 0);
  EXPECT_EQ(read(target), versions[1]);
  EXPECT_EQ(entries(), std::vector<fs::path>{target});
}

// Three failures before the rename: a size limit, a directory squatting on the kept path, and a
// removed package. Each must leave the old bytes, the 0755 mode, and a directory holding only
// target.
TEST_F(Install, AFailureBeforeTheRenameLeavesTheOldFileUntouched) {
  struct Case {
    const char* why;
    bool size_limited;  // the disk fills up: the new file cannot be written whole
    std::function<void(PackageFile&)> meddle;
  };
  const Case cases[] = {
      {"the new file cannot be written whole", true, {}},
      {"the old file cannot be kept", false, [](PackageFile& package) { fs::create_directory(package.kept_path()); }},
      {"the new file is gone before its rename", false, [](PackageFile& package) { fs::remove(package.path()); }},
  };
  for (const auto& c : cases) {
    rlimit unlimited{};
    ::getrlimit(RLIMIT_FSIZE, &unlimited);
    // With SIGXFSZ ignored, writing past RLIMIT_FSIZE makes the write fail with an error instead
    // of ending the test process.
    auto ignored = std::signal(SIGXFSZ, SIG_IGN);
    if (c.size_limited) {
      // A 4096-byte soft limit is well below the 100000 bytes written; the hard limit is kept so
      // the old limit can be restored.
      rlimit limit{4096, unlimited.rlim_max};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit and the signal action are put back right after, so later writes in the test and
    // the fixture are unaffected.
    auto done = install(target, std::string(100000, 'n'), c.meddle);
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, ignored);

    EXPECT_FALSE(done) << c.why;
    EXPECT_TRUE(read(target) == old_bytes) << c.why;
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0755)) << c.why;
    EXPECT_EQ(entries(), std::vector<fs::path>{target}) << c.why;
  }
}

TEST_F(Install, AFailedDirectorySyncAfterTheRenameIsNoFailure) {
  // No descriptor to spare: the directory cannot be opened for its sync,
  // while keeping the old file and the rename need none.
  rlimit unlimited{};
  ::getrlimit(RLIMIT_NOFILE, &unlimited);
  const std::string fresh(100000, 'n');
  auto done = install(target, fresh, [&](PackageFile&) {
    // dup answers the lowest free descriptor number, and closing it frees it again. With
    // RLIMIT_NOFILE set to that number, every lower descriptor is in use and no higher one may be
    // opened, so the next open fails.
    const int lowest_free = ::dup(STDIN_FILENO);
    ::close(lowest_free);
    rlimit none{static_cast<rlim_t>(lowest_free), unlimited.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &none);
  });
  ::setrlimit(RLIMIT_NOFILE, &unlimited);

  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read(target), fresh);
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0755));
  EXPECT_EQ(entries(), std::vector<fs::path>{target});
}

// APPIMAGE values that are empty, relative, nonexistent or a directory give no result. A symlink
// resolves to the canonical target, and an unset variable gives none.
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
