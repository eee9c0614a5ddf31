#include "shell/diagnostics/diagnostics.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using diagnostics::AppError;
using diagnostics::Diagnostics;

class DiagnosticsLog : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ombrix-diag-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path log() const { return dir_ / "diagnostics.jsonl"; }
  fs::path previous() const { return dir_ / "diagnostics.previous.jsonl"; }

  void write_file(const fs::path& path, const std::string& text) const {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string read_file(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::string line(std::uint64_t time, std::string_view op = "pair") {
    return R"({"time":)" + std::to_string(time) + R"(,"operation":")" + std::string(op) +
           R"(","result":"success","code":"ok","stage":"complete","duration_ms":1})";
  }
  static std::vector<std::uint64_t> times(const Diagnostics& d) {
    std::vector<std::uint64_t> out;
    for (const auto& r : d.entries()) out.push_back(r.time);
    return out;
  }

  fs::path dir_;
};

TEST_F(DiagnosticsLog, LoadsNewest500ValidLinesInFileOrder) {
  std::string text;
  for (std::uint64_t i = 1; i <= 700; ++i) {
    text += line(i) + "\n";
    if (i % 7 == 0) text += line(9999, "setup_item") + "\n";  // reads, but is not a valid record
    if (i % 9 == 0) text += "{\"time\":1.5}\n";
  }
  write_file(log(), text);
  Diagnostics d(dir_);
  std::vector<std::uint64_t> expected;
  for (std::uint64_t i = 201; i <= 700; ++i) expected.push_back(i);
  EXPECT_EQ(times(d), expected);
}

TEST_F(DiagnosticsLog, LineEndingsAndOrderAsWritten) {
  write_file(log(), line(30) + "\r\n" + line(20) + "\n\n" + line(10));
  EXPECT_EQ(times(Diagnostics(dir_)), (std::vector<std::uint64_t>{30, 20, 10}));
}

TEST_F(DiagnosticsLog, DamagedFilesNeverStopTheLog) {
  struct Case { const char* name; std::string text; std::vector<std::uint64_t> loaded; };
  std::string binary;
  std::mt19937 random(7);
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>(random());
  const Case cases[] = {
      {"not UTF-8 as a whole", line(1) + "\n\xFF\xFE\n" + line(2) + "\n", {}},
      {"binary", binary, {}},
      {"partly written last line", line(1) + "\n" + line(2).substr(0, 20), {1}},
      {"NUL bytes", line(1) + "\n" + std::string(64, '\0') + "\n", {1}},
  };
  for (const auto& c : cases) {
    write_file(log(), c.text);
    Diagnostics d(dir_);
    EXPECT_EQ(times(d), c.loaded) << c.name;
    d.record("connect", "success", std::nullopt, 3);
    ASSERT_EQ(d.entries().size(), c.loaded.size() + 1) << c.name;
    auto text = read_file(log());
    ASSERT_TRUE(text.starts_with(c.text)) << c.name << ": damaged content is left as it was";
    EXPECT_TRUE(text.ends_with("\"operation\":\"connect\",\"result\":\"success\",\"code\":\"ok\","
                               "\"stage\":\"complete\",\"duration_ms\":3}\n")) << c.name;
  }
  // The record after a torn last line survives the next start.
  write_file(log(), line(1) + "\n" + line(2).substr(0, 20));
  Diagnostics(dir_).record("connect", "success", std::nullopt, 3);
  EXPECT_EQ(Diagnostics(dir_).entries().size(), 2u);

  fs::remove(log());
  fs::create_directory(log());  // a directory where the file should be
  Diagnostics d(dir_);
  d.record("pair", "success", std::nullopt, 1);
  EXPECT_EQ(d.entries().size(), 1u);
}

// Whatever lies under the log's name, start-up and every record go on at
// once: opening a pipe would wait for a writer, and a device or a huge file
// would fill memory.
TEST_F(DiagnosticsLog, StrangeFilesLoadAsUnreadableAndNeverHoldARecord) {
  constexpr std::size_t bound = 4 * 1024 * 1024;
  auto padded = [&](std::size_t size) { return line(1) + std::string(size - line(1).size() - 1, ' ') + "\n"; };
  struct Case {
    const char* name;
    std::function<void()> make;
    std::vector<std::uint64_t> loaded;
  };
  int reader = -1;
  const Case cases[] = {
      {"pipe", [&] { ASSERT_EQ(::mkfifo(log().c_str(), 0600), 0); }, {}},
      {"pipe with a reader",
       [&] {
         ASSERT_EQ(::mkfifo(log().c_str(), 0600), 0);
         reader = ::open(log().c_str(), O_RDONLY | O_NONBLOCK);
       },
       {}},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", log()); }, {}},
      {"directory", [&] { fs::create_directory(log()); }, {}},
      {"link to nothing", [&] { fs::create_symlink(dir_ / "gone", log()); }, {}},
      {"just above the bound", [&] { write_file(log(), padded(bound + 1)); }, {}},
      {"at the bound", [&] { write_file(log(), padded(bound)); }, {1}},
      {"sparse 2 GiB ending in a record",
       [&] {
         std::ofstream out(log(), std::ios::binary);
         out.seekp(std::streamoff{2} << 30);
         out << "\n" << line(1) << "\n";
       },
       {1}},
  };
  for (const auto& c : cases) {
    fs::remove_all(log());
    c.make();
    Diagnostics d(dir_);
    EXPECT_EQ(times(d), c.loaded) << c.name;
    d.record("connect", "success", std::nullopt, 3);
    EXPECT_EQ(d.entries().size(), c.loaded.size() + 1) << c.name;
    if (reader >= 0) {
      char byte;
      EXPECT_LE(::read(reader, &byte, 1), 0) << c.name << ": nothing is written into a pipe";
      ::close(reader);
      reader = -1;
    }

    fs::remove_all(log());
    d.record("pair", "success", std::nullopt, 4);
    EXPECT_TRUE(read_file(log()).ends_with("\"duration_ms\":4}\n")) << c.name << ": a regular file is written again";
  }
}

TEST_F(DiagnosticsLog, ALogLargerThanTheWindowLoadsItsNewestLines) {
  std::string text;
  std::uint64_t last = 0;
  while (text.size() < 5 * 1024 * 1024) text += line(++last) + "\n";
  write_file(log(), text);
  std::vector<std::uint64_t> expected;
  for (std::uint64_t i = last - 499; i <= last; ++i) expected.push_back(i);
  EXPECT_EQ(times(Diagnostics(dir_)), expected);
}

// Only whole lines of the last 4 MiB load: where the window begins decides
// whether its first line is whole.
TEST_F(DiagnosticsLog, TheWindowStartsAtItsFirstWholeLine) {
  constexpr std::size_t bound = 4 * 1024 * 1024;
  const std::string last = line(3) + "\n";
  // Line 2 padded to `size` bytes, then line 3: exactly the window.
  const auto window = [&](std::string_view head, std::size_t size, std::string_view between = "") {
    const std::string second = line(2);
    return std::string(head) + second + std::string(size - second.size() - 1, ' ') + "\n" + std::string(between) +
           last;
  };
  const std::size_t size = bound - last.size();
  struct Case { const char* name; std::string before, window; std::vector<std::uint64_t> loaded; };
  const Case cases[] = {
      {"after a line feed at the file's start", "\n", window("", size), {2, 3}},
      {"after a whole line", line(1) + "\n", window("", size), {2, 3}},
      {"at a line feed", line(1), window("\n", size - 1), {2, 3}},
      {"inside a line", line(1) + "\n ", window("", size), {3}},
      {"inside a character of the cut line", line(1) + "\n\"\xC3", window("\xA9\"\n", size - 3), {2, 3}},
      {"not UTF-8 after the cut", line(1) + "\n", window("", size - 2, "\xFF\n"), {}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.window.size(), bound) << c.name;
    write_file(log(), c.before + c.window);
    EXPECT_EQ(times(Diagnostics(dir_)), c.loaded) << c.name;
  }
}

TEST_F(DiagnosticsLog, RecordCopiesTheErrorAndDropsUnknownWords) {
  Diagnostics d(dir_ / "missing" / "data");
  EXPECT_TRUE(d.entries().empty());
  d.record("setup_item", "success", std::nullopt, 1);
  d.record("pair", "success", AppError("not_a_code", "pair", "x", false), 1);
  EXPECT_TRUE(d.entries().empty());
  EXPECT_FALSE(fs::exists(dir_ / "missing")) << "nothing accepted, nothing created";

  d.record("pair", "error", AppError("pair_failed", "pair", "配对失败。", true), 34);
  ASSERT_EQ(d.entries().size(), 1u);
  const auto r = d.entries()[0];
  EXPECT_EQ(r.code, "pair_failed");
  EXPECT_EQ(r.stage, "pair");
  EXPECT_EQ(r.duration_ms, 34u);
  EXPECT_GT(r.time, 1700000000u);
  EXPECT_EQ(read_file(d.path()), write_record(r) + "\n");

  struct stat info{};
  ASSERT_EQ(::stat((dir_ / "missing").c_str(), &info), 0);
  const mode_t umask_now = ::umask(0);
  ::umask(umask_now);
  EXPECT_EQ(info.st_mode & 0777, 0777 & ~umask_now);
  ASSERT_EQ(::stat(d.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~umask_now);
}

TEST_F(DiagnosticsLog, MemoryKeeps500WhileTheFileKeepsAll) {
  Diagnostics d(dir_);
  for (int i = 0; i < 501; ++i) d.record("devices", "success", std::nullopt, static_cast<std::uint64_t>(i));
  auto entries = d.entries();
  ASSERT_EQ(entries.size(), 500u);
  EXPECT_EQ(entries.front().duration_ms, 1u);
  EXPECT_EQ(entries.back().duration_ms, 500u);
  std::istringstream file(read_file(log()));
  int lines = 0;
  for (std::string l; std::getline(file, l);) ++lines;
  EXPECT_EQ(lines, 501);
}

TEST_F(DiagnosticsLog, RotatesOnlyPastTheLimit) {
  const std::string old_previous = "old previous\n";
  for (std::uintmax_t size : {262144u, 262145u}) {
    write_file(previous(), old_previous);
    write_file(log(), std::string(size - 1, ' ') + "\n");
    Diagnostics d(dir_);
    d.record("app_start", "success", std::nullopt, 0);
    const std::string written = write_record(d.entries().back()) + "\n";
    if (size == 262144u) {
      EXPECT_EQ(fs::file_size(log()), size + written.size());
      EXPECT_EQ(read_file(previous()), old_previous);
    } else {
      EXPECT_EQ(read_file(log()), written);
      EXPECT_EQ(fs::file_size(previous()), size) << "the older previous log is replaced";
    }
  }
}

TEST_F(DiagnosticsLog, ConcurrentRecordsNeverInterleave) {
  Diagnostics d(dir_);
  constexpr int kThreads = 8, kEach = 200;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i)
          d.record("discover", "error", AppError("adb_failed", "discovery", "x", true),
                   static_cast<std::uint64_t>(t * kEach + i));
      });
  }
  std::istringstream file(read_file(log()));
  std::vector<std::uint64_t> in_file;
  for (std::string l; std::getline(file, l);) {
    auto r = diagnostics::read_record_line(l);
    ASSERT_TRUE(r) << l;
    in_file.push_back(r->duration_ms);
  }
  ASSERT_EQ(in_file.size(), static_cast<std::size_t>(kThreads * kEach));
  std::vector<std::uint64_t> in_memory;
  for (const auto& r : d.entries()) in_memory.push_back(r.duration_ms);
  EXPECT_EQ(in_memory, std::vector<std::uint64_t>(in_file.end() - 500, in_file.end()))
      << "file order equals memory order";
}
