/*
 * Tests the package directories that PackageFile makes beside an AppImage. They check which
 * leftover directories a new create_beside sweeps and which it leaves whole, that processes making
 * packages at once never remove each other's, and, on bindfs FUSE mounts, that nothing is left
 * when a package goes or the program ends in mid-write. They also check that a directory whose
 * lock cannot be seen is swept by age alone. date_back makes paths old enough to count as
 * abandoned, and Child runs code in a forked process and reports its failure text.
 */
#include "platform/updater/package_file.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "platform/files/write_all.hpp"
#include "tests/support/date_back.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ombrix::test::date_back;
using platform::updater::PackageFile;

// mkdtemp fills in the trailing XXXXXX in place, so the returned path names the directory it made.
fs::path make_temp_dir(const char* name) {
  std::string pattern = (fs::temp_directory_path() / name).string();
  return ::mkdtemp(pattern.data());
}

// Only the direct entries, as full paths, so a comparison also sees names a sweep must leave
// alone.
std::set<fs::path> entries(const fs::path& dir) { return {fs::directory_iterator(dir), fs::directory_iterator()}; }

// Everything below `dir`, links not followed.
std::set<fs::path> tree(const fs::path& dir) {
  // A set, so trees taken before and after a sweep compare regardless of iteration order.
  return {fs::recursive_directory_iterator(dir), fs::recursive_directory_iterator()};
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// Runs `body` in a process of its own, for what changes a process for good
// or must run beside another process. Its answer is what `body` returns, ""
// when all held.
class Child {
 public:
  // A failed pipe or fork leaves pid_ at -1, which answer reports. The child sends body's text
  // through the pipe and leaves with _exit, so no destructors or exit handlers of the copied test
  // process run in it.
  explicit Child(const std::function<std::string()>& body) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ < 0) {
      ::close(out[0]);
      ::close(out[1]);
      return;
    }
    if (pid_ == 0) {
      ::close(out[0]);
      (void)platform::files::write_all(out[1], body());
      ::_exit(0);
    }
    ::close(out[1]);
    from_ = out[0];
  }
  // Kills a child that is still running and then reaps it through answer. Once answer has run,
  // pid_ is -1 and nothing is killed.
  ~Child() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    answer();
  }

  // Reads until the child's end of the pipe closes, then waits for it. A child that was killed or
  // crashed adds a message, so "" means body returned "" and the child exited by itself.
  std::string answer() {
    std::string text = pid_ < 0 ? "cannot start a child process" : "";
    char buffer[512];
    for (ssize_t n; from_ >= 0 && (n = ::read(from_, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    if (from_ >= 0) ::close(from_);
    int status = 0;
    if (pid_ > 0 && (::waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status))) text += "the child did not end itself";
    pid_ = from_ = -1;
    return text;
  }

 private:
  pid_t pid_ = -1;
  int from_ = -1;
};

// Package directories beside an AppImage, and what else may lie there.
class PackageDirs : public ::testing::Test {
 protected:
  // The "new" and "keep" files in `elsewhere` are what links inside the test directories point to,
  // and every sweep must leave them.
  PackageDirs() : home(make_temp_dir("ombrix-package-XXXXXX")), elsewhere(make_temp_dir("ombrix-elsewhere-XXXXXX")) {
    write(target, "the AppImage");
    write(elsewhere / "new", "not the package's");
    write(elsewhere / "keep", "not the package's");
  }
  ~PackageDirs() override {
    fs::remove_all(home);
    fs::remove_all(elsewhere);
  }

  fs::path home, elsewhere;
  fs::path target = home / "Ombrix_Assistant.AppImage";
  // The prefix create_beside uses beside target: a dot, the file name and ".update-". Each test
  // name appends six characters to it, the length of mkdtemp's XXXXXX.
  const std::string ours = ".Ombrix_Assistant.AppImage.update-";
};

TEST_F(PackageDirs, OnlyAnOldUnlockedDirectoryOfThePackagesOwnFilesGoes) {
  // held keeps its directory locked through its own descriptor. The sweep opens that directory
  // anew, and flock counts a lock on another open file description as taken, so held's directory
  // stays.
  auto held = PackageFile::create_beside(target);
  ASSERT_TRUE(held) << held.error();
  struct Case {
    const char* suffix;
    std::function<void(const fs::path&)> fill;
    bool swept;
  };
  // Every suffix is six alphanumeric characters, so each name has the mkdtemp shape and only the
  // contents decide. The first three cases hold only regular "new" and "old" files, or nothing;
  // the rest hold a user's files, links, a subfolder or another name.
  const Case cases[] = {
      {"Nw0000", [](const fs::path& d) { write(d / "new", "half a package"); }, true},
      {"NwOld0", [](const fs::path& d) { write(d / "new", "a package"), write(d / "old", "the old AppImage"); }, true},
      {"Empty0", [](const fs::path&) {}, true},
      {"backup",
       [](const fs::path& d) {
         write(d / "notes.txt", "a user's notes");
         fs::create_directory(d / "photos");
         write(d / "photos" / "a.jpg", "a user's photo");
       },
       false},
      {"LinkOl",
       [&](const fs::path& d) { write(d / "new", "half a package"), fs::create_symlink(elsewhere / "keep", d / "old"); },
       false},
      {"DirLnk", [&](const fs::path& d) { fs::create_directory_symlink(elsewhere, d / "new"); }, false},
      {"SubDir", [](const fs::path& d) { write(d / "new", "half a package"), fs::create_directory(d / "empty"); }, false},
      {"Other0", [](const fs::path& d) { write(d / "new", "half a package"), write(d / "other", "someone's"); }, false},
  };
  for (const auto& c : cases) {
    fs::create_directory(home / (ours + c.suffix));
    c.fill(home / (ours + c.suffix));
  }
  // Everything made so far, held's directory included, becomes older than the hour, so only
  // contents and locks decide.
  date_back(home);
  // Unlocked but fresh, as a writer's is between making and locking it.
  fs::create_directory(home / (ours + "Fresh0"));
  write(home / (ours + "Fresh0") / "new", "");
  // An old directory whose package is still being written.
  fs::create_directory(home / (ours + "FreshF"));
  write(home / (ours + "FreshF") / "new", "");
  date_back(home / (ours + "FreshF"));
  // Rewriting an existing file leaves its directory's time alone, so this directory is old and
  // only its file is fresh.
  write(home / (ours + "FreshF") / "new", "more of a package");

  // The expected tree is everything present now, minus the swept cases, plus the new package's
  // directory and its "new" file.
  auto expected = tree(home);
  for (const auto& c : cases) {
    if (!c.swept) continue;
    for (const auto& path : tree(home / (ours + c.suffix))) expected.erase(path);
    expected.erase(home / (ours + c.suffix));
  }
  auto created = PackageFile::create_beside(target);
  ASSERT_TRUE(created) << created.error();
  expected.insert({created->path().parent_path(), created->path()});
  // The one this process holds stays, however old; the others are left whole.
  EXPECT_EQ(tree(home), expected);
  // LinkOl and DirLnk pointed into `elsewhere`, and no sweep may reach through them.
  EXPECT_EQ(entries(elsewhere), (std::set<fs::path>{elsewhere / "new", elsewhere / "keep"}));
}

TEST_F(PackageDirs, NothingElseBesideTheAppImageIsTouched) {
  fs::create_directory_symlink(elsewhere, home / (ours + "link01"));
  write(home / (ours + "file01"), "a file");
  // Each of these misses the exact shape: a suffix after the six characters, five characters, a
  // '-' among them, another AppImage's prefix, a longer name, or no leading dot. link01 and file01
  // above have the shape but cannot be opened as directories without following a link.
  const std::string others[] = {ours + "Ab12xZ.bak", ours + "Ab12x", ours + "Ab-2xZ", ".Other.AppImage.update-Ab12xZ",
                                ".Ombrix_Assistant.AppImage.update-x.AppImage.update-Ab12xZ", ours.substr(1) + "Ab12xZ"};
  for (const auto& name : others) {
    fs::create_directory(home / name);
    write(home / name / "new", "someone else's");
  }
  // Aged so that freshness does not protect any of them.
  date_back(home);
  date_back(elsewhere);
  const auto before = entries(home);

  auto created = PackageFile::create_beside(target);
  ASSERT_TRUE(created) << created.error();
  auto after = entries(home);
  // erase answers 1 only if the new package's directory is there, and removing it must give back
  // the folder as it was.
  EXPECT_EQ(after.erase(created->path().parent_path()), 1u);
  EXPECT_EQ(after, before);
  for (const auto& name : others) EXPECT_TRUE(fs::exists(home / name / "new")) << name;
  EXPECT_EQ(entries(elsewhere), (std::set<fs::path>{elsewhere / "new", elsewhere / "keep"}));
}

TEST_F(PackageDirs, ProgramsMakingPackagesSideBySideNeverTakeEachOthersDirectory) {
  // Each create sweeps the shared folder while the other processes make, lock and drop their own
  // directories. A sweep that took one of them would make that process's create or append fail and
  // return the error.
  auto make_packages = [&] {
    for (int i = 0; i < 1000; ++i) {
      auto package = PackageFile::create_beside(target);
      if (!package) return package.error();
      if (auto written = package->append("a package"); !written) return written.error();
    }
    return std::string();
  };
  Child first(make_packages), second(make_packages), third(make_packages);
  EXPECT_EQ(first.answer(), "");
  EXPECT_EQ(second.answer(), "");
  EXPECT_EQ(third.answer(), "");
  // Only the AppImage remains, so every destructor in every process removed its directory.
  EXPECT_EQ(entries(home), std::set<fs::path>{target});
}

// A bindfs mount of `source` on a new folder, unmounted with the object.
class BindMount {
 public:
  // bindfs -f stays in the foreground, so pid_ is the FUSE server itself. The loop polls every 10
  // ms until the point is mounted, the child exits (127 comes from _exit after execlp could not
  // start bindfs), or 10 s pass.
  explicit BindMount(const fs::path& source) : point_(make_temp_dir("ombrix-fuse-XXXXXX")) {
    pid_ = ::fork();
    if (pid_ == 0) {
      // Locks stay on their own mount, as they do on each machine of a shared home.
      ::execlp("bindfs", "bindfs", "-f", "--disable-lock-forwarding", source.c_str(), point_.c_str(), nullptr);
      ::_exit(127);
    }
    for (auto until = std::chrono::steady_clock::now() + 10s; pid_ > 0 && !mounted();) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        why_not_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                       ? "bindfs is not installed"
                       : "bindfs cannot mount here (is /dev/fuse there, and may this user mount?)";
      } else if (std::chrono::steady_clock::now() > until) {
        why_not_ = "bindfs did not mount within 10 s";
        break;
      } else {
        std::this_thread::sleep_for(10ms);
      }
    }
  }
  ~BindMount() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);  // bindfs unmounts when it is asked to end
      ::waitpid(pid_, nullptr, 0);
    }
    // A mount still there is detached lazily, so busy files do not keep the point from being
    // removed.
    if (mounted()) ::umount2(point_.c_str(), MNT_DETACH);
    fs::remove(point_);
  }

  const fs::path& point() const { return point_; }
  // Why there is no mount; empty when there is one.
  const std::string& why_not() const { return why_not_; }

 private:
  bool mounted() const {
    constexpr long fuse_magic = 0x65735546;
    struct statfs status {};
    // The point counts as mounted only when statfs succeeds on it and reports the file system type
    // held in fuse_magic.
    return ::statfs(point_.c_str(), &status) == 0 && status.f_type == fuse_magic;
  }

  fs::path point_;
  pid_t pid_ = -1;
  std::string why_not_;
};

// On FUSE a file removed while it is open stays as a hidden name in its
// directory, so the directory could not go.
class PackageDirsOnFuse : public ::testing::Test {
 protected:
  // source is a fixture member, so it is removed only after the mounts, which are locals of each
  // test body and end first.
  ~PackageDirsOnFuse() override { fs::remove_all(source); }

  fs::path source = make_temp_dir("ombrix-fuse-source-XXXXXX");
};

TEST_F(PackageDirsOnFuse, ThePackageLeavesNothingWhenItGoesOrWhenTheProgramEnds) {
  BindMount mount(source);
  if (!mount.why_not().empty()) GTEST_SKIP() << mount.why_not();
  const fs::path target = mount.point() / "Ombrix_Assistant.AppImage";
  write(target, "the AppImage");

  {
    // Dropped at the end of the block: the destructor closes the file before removing it, so no
    // hidden name keeps the directory.
    auto package = PackageFile::create_beside(target);
    ASSERT_TRUE(package) << package.error();
    ASSERT_TRUE(package->append("half a package"));
  }
  EXPECT_EQ(entries(mount.point()), std::set<fs::path>{target});

  // The window closes while a download still writes on another thread.
  Child closed_window([&]() -> std::string {
    auto package = PackageFile::create_beside(target);
    if (!package) return package.error();
    // written counts 4096-byte appends. Waiting for eight makes sure the download is under way
    // when the end comes, and the wait also stops if the download fails first.
    std::atomic<bool> writing = true;
    std::atomic<int> written = 0;
    std::thread download([&] {
      while (writing && package->append(std::string(4096, 'x'))) ++written;
      writing = false;
    });
    while (written < 8 && writing) std::this_thread::yield();
    platform::updater::remove_packages_at_exit();
    // Read right after the end and before the thread is told to stop, so a file still open would
    // show as a leftover directory.
    const auto left = entries(mount.point());
    std::this_thread::sleep_for(50ms);
    // Within 50 ms the download's next append must have failed and cleared writing on its own; if
    // it had not, writing would still be true here.
    const bool cut_off = !writing;
    writing = false;
    download.join();
    if (left != std::set<fs::path>{target}) return "a package directory is left at the end";
    if (!cut_off) return "the download still writes after the end";
    // A later append on the same object must also fail, because its descriptor number now holds
    // one that takes no writes.
    return package->append("more") ? "the package still takes bytes after the end" : "";
  });
  EXPECT_EQ(closed_window.answer(), "");
  EXPECT_EQ(entries(mount.point()), std::set<fs::path>{target});
}

// Two machines sharing a home lock only for themselves: two bindfs mounts
// of one folder show the same.
TEST_F(PackageDirsOnFuse, ADirectoryLockedOnlyWhereItIsWrittenIsSweptByAgeAlone) {
  // Both mounts show source with lock forwarding off, so a flock taken through one is not seen
  // through the other.
  BindMount here(source), there(source);
  if (!here.why_not().empty()) GTEST_SKIP() << here.why_not();
  if (!there.why_not().empty()) GTEST_SKIP() << there.why_not();
  write(source / "Ombrix_Assistant.AppImage", "the AppImage");

  auto writing = PackageFile::create_beside(here.point() / "Ombrix_Assistant.AppImage");
  ASSERT_TRUE(writing) << writing.error();
  // The same directory named in source, so checks on it bypass both mounts.
  const fs::path dir = source / writing->path().parent_path().filename();
  {
    // This create sweeps through `there`, where the lock cannot be seen. The directory is fresh,
    // so it must stay.
    auto beside = PackageFile::create_beside(there.point() / "Ombrix_Assistant.AppImage");
    ASSERT_TRUE(beside) << beside.error();
  }
  EXPECT_TRUE(fs::exists(dir / "new"));
  EXPECT_TRUE(writing->append("the rest of the package"));

  // Were the lock seen there, this directory would stay too. Dated back
  // through that mount, which would otherwise show its cached times.
  date_back(there.point() / dir.filename());
  auto after_an_hour = PackageFile::create_beside(there.point() / "Ombrix_Assistant.AppImage");
  ASSERT_TRUE(after_an_hour) << after_an_hour.error();
  // Checked in source itself, so no mount's cache can answer.
  EXPECT_FALSE(fs::exists(dir));
}

}  // namespace
