/*
 * Wraps the local disk so that each counted operation is logged by name and numbered before it
 * runs, and the step number decides whether the call reaches the real disk or fails there.
 * put_file and slurp write and read whole files in binary mode for test set-up and checks. After
 * the code under test has run, a test reads steps and failed() to see what was tried and whether
 * the fault fired.
 */
#pragma once
// Test doubles for the restore-record tests: a private data directory, and a
// disk that fails at a chosen step, either that step alone or, like a program
// that stops there, that step and everything after it.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "device/restore/disk.hpp"
#include "tests/support/temp_dir.hpp"

namespace device::testing {

using ombrix::test::TempDir;

inline void put_file(const std::filesystem::path& path, std::string_view text) {
  // Parent directories are made first, so a test can write a deep path in one call; the temporary
  // stream is flushed and closed at the end of the statement.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, because the inserted buffer yields no
// characters.
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class FaultyDisk final : public Disk {
 public:
  // With fail_at 3, fail_one fails only step 3, while stop_here fails steps 3, 4, 5 and so on.
  enum class Mode { fail_one, stop_here };

  // Step numbers count from 1 over every operation but close and the clock.
  FaultyDisk(int fail_at, Mode mode) : fail_at_(fail_at), mode_(mode) {}

  // When set, now_ns returns this value; reading the clock is never recorded as a step.
  std::optional<std::uint64_t> fixed_clock;
  std::vector<std::string> steps;  // names of the operations tried, in order
  bool failed() const { return failed_; }

  // next runs before the real call, so a failing step never touches the disk, and the real call's
  // own failure still gives false.
  bool create_directories(const std::filesystem::path& dir) override {
    return next("create_directories") && real().create_directories(dir);
  }
  bool exists(const std::filesystem::path& path) override { return next("exists") && real().exists(path); }
  bool resolves(const std::filesystem::path& path) override { return next("resolves") && real().resolves(path); }
  std::expected<std::string, int> read_file(const std::filesystem::path& path) override {
    // Operations that return an error code report EIO when they fail here; create_new reports -1.
    if (!next("read_file")) return std::unexpected(EIO);
    return real().read_file(path);
  }
  std::expected<int, int> open_to_read(const std::filesystem::path& path) override {
    if (!next("open_to_read")) return std::unexpected(EIO);
    return real().open_to_read(path);
  }
  std::expected<std::size_t, int> read_some(int fd, std::span<char> buffer) override {
    if (!next("read_some")) return std::unexpected(EIO);
    return real().read_some(fd, buffer);
  }
  int create_new(const std::filesystem::path& path) override {
    return next("create_new") ? real().create_new(path) : -1;
  }
  bool write_all(int fd, std::string_view bytes) override { return next("write_all") && real().write_all(fd, bytes); }
  bool sync(int fd) override { return next("sync") && real().sync(fd); }
  // Close always reaches the real disk and is not recorded, so closes do not shift the step
  // numbers.
  void close(int fd) override { real().close(fd); }
  bool sync_directory(const std::filesystem::path& dir) override {
    return next("sync_directory") && real().sync_directory(dir);
  }
  bool rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return next("rename") && real().rename(from, to);
  }
  bool remove(const std::filesystem::path& path) override { return next("remove") && real().remove(path); }
  std::uint64_t now_ns() override { return fixed_clock ? *fixed_clock : real().now_ns(); }

 private:
  static Disk& real() { return local_disk(); }

  // The step is numbered by the new size of steps, so the first operation is step 1. failed_
  // latches: with fail_one at 2, step 3 succeeds again but failed() stays true.
  bool next(const char* name) {
    steps.emplace_back(name);
    const int step = static_cast<int>(steps.size());
    const bool fail = mode_ == Mode::fail_one ? step == fail_at_ : step >= fail_at_;
    failed_ = failed_ || fail;
    return !fail;
  }

  int fail_at_;
  Mode mode_;
  bool failed_ = false;
};

}  // namespace device::testing
