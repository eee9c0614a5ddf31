/*
 * Tests Diagnostics against real files in a temporary directory for each test. One group covers
 * how the constructor loads diagnostics.jsonl when the file is large, damaged, growing, not UTF-8,
 * or not a regular file. Another covers how record() appends lines, rotates the file, trims memory
 * to 500 and keeps its order across threads. Each test writes the file by hand with line(), builds
 * a Diagnostics over dir_, and then compares entry times or file bytes.
 */
#include "shell/diagnostics/diagnostics.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "platform/files/read_regular.hpp"
#include "tests/support/peak_memory.hpp"

namespace fs = std::filesystem;
using diagnostics::AppError;
using diagnostics::Diagnostics;

class DiagnosticsLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name keep parallel runs and successive tests apart. remove_all clears
    // whatever an earlier crashed run left behind.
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
  // Gives one valid record line. Changing op to setup_item gives a line that still parses but is
  // refused as a record.
  static std::string line(std::uint64_t time, std::string_view op = "pair") {
    return R"({"time":)" + std::to_string(time) + R"(,"operation":")" + std::string(op) +
           R"(","result":"success","code":"ok","stage":"complete","duration_ms":1})";
  }
  static std::vector<std::uint64_t> times(const Diagnostics& d) {
    std::vector<std::uint64_t> out;
    for (const auto& r : d.entries()) out.push_back(r.time);
    return out;
  }
  static std::vector<std::uint64_t> range(std::uint64_t first, std::uint64_t last) {
    std::vector<std::uint64_t> out;
    for (auto i = first; i <= last; ++i) out.push_back(i);
    return out;
  }

  fs::path dir_;
};

TEST_F(DiagnosticsLog, LoadsNewest500ValidLinesInFileOrder) {
  std::string text;
  for (std::uint64_t i = 1; i <= 700; ++i) {
    text += line(i) + "\n";
    // 700 valid lines are mixed with 100 setup_item lines and 77 lines with a fractional time.
    // Only valid lines count toward the 500, so exactly times 201 to 700 are kept.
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
  // Records load in file order, not time order. A CRLF ending, an empty line and a last line
  // without a line feed are all accepted.
  write_file(log(), line(30) + "\r\n" + line(20) + "\n\n" + line(10));
  EXPECT_EQ(times(Diagnostics(dir_)), (std::vector<std::uint64_t>{30, 20, 10}));
}

TEST_F(DiagnosticsLog, DamagedFilesNeverStopTheLog) {
  struct Case { const char* name; std::string text; std::vector<std::uint64_t> loaded; };
  std::string binary;
  std::mt19937 random(7);
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>(random());
  // In the first two cases the whole file is lost, because UTF-8 is judged over the entire file. A
  // torn line or a line of NUL bytes loses only itself.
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
  // The constructor notes that the file ends inside a line, so the append starts with a line feed.
  // The reload then finds record 1 and this record, and skips only the 20-byte fragment.
  Diagnostics(dir_).record("connect", "success", std::nullopt, 3);
  EXPECT_EQ(Diagnostics(dir_).entries().size(), 2u);

  fs::remove(log());
  // With a directory in its place the log cannot be opened, yet the record is still kept in
  // memory.
  fs::create_directory(log());  // a directory where the file should be
  Diagnostics d(dir_);
  d.record("pair", "success", std::nullopt, 1);
  EXPECT_EQ(d.entries().size(), 1u);
}

// Whatever lies under the log's name, start-up and every record go on at
// once: opening a pipe would wait for a writer, and a device would fill
// memory.
TEST_F(DiagnosticsLog, StrangeFilesLoadAsUnreadableAndNeverHoldARecord) {
  struct Case {
    const char* name;
    std::function<void()> make;
    std::vector<std::uint64_t> loaded;
  };
  // The read end stays open so that a write into the FIFO could succeed. The check below then
  // shows that no byte was written.
  int reader = -1;
  const Case cases[] = {
      {"pipe", [&] { ASSERT_EQ(::mkfifo(log().c_str(), 0600), 0); }, {}},
      {"pipe with a reader",
       [&] {
         ASSERT_EQ(::mkfifo(log().c_str(), 0600), 0);
         // The open is non-blocking, because opening a FIFO for reading would otherwise wait for a
         // writer.
         reader = ::open(log().c_str(), O_RDONLY | O_NONBLOCK);
       },
       {}},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", log()); }, {}},
      {"directory", [&] { fs::create_directory(log()); }, {}},
      {"link to nothing", [&] { fs::create_symlink(dir_ / "gone", log()); }, {}},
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
    // The odd file is gone, and the same instance now writes a regular log. This shows that the
    // regular-file check is made on every append, not once at start-up.
    d.record("pair", "success", std::nullopt, 4);
    EXPECT_TRUE(read_file(log()).ends_with("\"duration_ms\":4}\n")) << c.name << ": a regular file is written again";
  }
}

// A large log loads by the same rules as a small one: UTF-8 is judged over
// the whole file, and the newest records count wherever they lie.
TEST_F(DiagnosticsLog, ALargeLogLoadsByTheRulesOfASmallOne) {
  // This is 5 MiB. Every case is checked to be larger than 4 MiB before it is loaded.
  constexpr std::size_t large = 5 << 20;
  auto records = [](std::string& text, std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t i = from; i <= to; ++i) text += line(i) + "\n";
  };
  std::string between;
  records(between, 1, 600);
  // Adds about 4.5 MiB of filler after record 600. The filler comes in rounds of three lines, none
  // of them a valid record.
  for (const std::size_t end = between.size() + (std::size_t{9} << 20) / 2; between.size() < end;)
    between += line(9999, "setup_item") + "\n{\"time\":1.5}\nno JSON\n";
  records(between, 601, 610);
  std::string only_records;
  std::uint64_t last = 0;
  while (only_records.size() < large) only_records += line(++last) + "\n";

  struct Case { const char* name; std::string text; std::vector<std::uint64_t> loaded; };
  // In the mixed case, records 111 to 600 and 601 to 610 make up the newest 500. A bad first byte,
  // or a character cut off at the very end, empties the whole log.
  const Case cases[] = {
      {"first line not UTF-8", "\xFF\n" + only_records, {}},
      {"records, 4.5 MiB of lines that are none, records", between, range(111, 610)},
      {"records only", only_records, range(last - 499, last)},
      {"ends inside a character", only_records + "\xE2\x82", {}},
  };
  for (const auto& c : cases) {
    ASSERT_GT(c.text.size(), std::size_t{4} << 20) << c.name;
    write_file(log(), c.text);
    EXPECT_EQ(times(Diagnostics(dir_)), c.loaded) << c.name;
  }
}

// The file is read in pieces; where one ends changes nothing, even inside a
// character or between the carriage return and the line feed.
TEST_F(DiagnosticsLog, PieceBoundariesChangeNothing) {
  constexpr auto piece = platform::files::read_piece_bytes;
  // A line of spaces first, so that `text[cut]` begins the second piece.
  auto across = [&](std::string_view text, std::size_t cut) {
    // The padding is piece - cut bytes including its line feed. With cut 3, for example, text[0]
    // to text[2] end the first piece.
    return std::string(piece - cut - 1, ' ') + "\n" + std::string(text);
  };
  auto noted = [](std::uint64_t time, std::string_view note) {
    // Puts a note field right after the opening brace, so that a multibyte character sits inside
    // an otherwise valid record.
    return line(time).insert(1, "\"note\":\"" + std::string(note) + "\",");
  };
  const std::string two = noted(1, "\xC3\xA9") + "\n", four = noted(1, "\xF0\x9F\x98\x80") + "\n";
  const std::string crlf = line(1) + "\r\n" + line(2) + "\n", open_end = line(1) + "\n" + line(2);
  const std::string no_record = "\xC3\xA9 no record\n" + line(1) + "\n", padded = "  \t" + line(1) + "\n";
  const std::string torn_lead = noted(1, "\xC3") + "\n", torn_end = line(1) + "\n\xE2\x82";
  struct Case { const char* name; std::string text; std::size_t cut; std::vector<std::uint64_t> loaded; };
  // In the CRLF case the cut at line(1).size() + 1 falls between the carriage return and the line
  // feed. The last two cases load nothing because the file as a whole is not valid UTF-8.
  const Case cases[] = {
      {"two-byte character", two, two.find('\xC3') + 1, {1}},
      {"four-byte character after its first byte", four, four.find('\xF0') + 1, {1}},
      {"four-byte character after its second byte", four, four.find('\xF0') + 2, {1}},
      {"four-byte character after its third byte", four, four.find('\xF0') + 3, {1}},
      {"character in a line that is no record", no_record, 1, {1}},
      {"white space before a record", padded, 2, {1}},
      {"carriage return and line feed", crlf, line(1).size() + 1, {1, 2}},
      {"last line without a line feed", open_end, open_end.size() - 5, {1, 2}},
      {"lead byte, then no continuation", torn_lead, torn_lead.find('\xC3') + 1, {}},
      {"file ending inside a character", torn_end, torn_end.size() - 1, {}},
  };
  for (const auto& c : cases) {
    write_file(log(), across(c.text, c.cut));
    EXPECT_EQ(times(Diagnostics(dir_)), c.loaded) << c.name;
  }
}

// A writer appends newer records whenever the log is read: a load that read
// on to the end would take them in, or never end.
TEST_F(DiagnosticsLog, AGrowingFileLoadsAsItWasWhenOpened) {
  std::string text;
  std::uint64_t last = 0;
  while (text.size() < std::size_t{2} << 20) text += line(++last) + "\n";
  write_file(log(), text);
  std::string newer;
  while (newer.size() < platform::files::read_piece_bytes) newer += line(1'000'000) + "\n";

  // inotify reports each read of the log. The writer appends one block per read event, so the file
  // grows while the constructor is still reading it.
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, log().c_str(), IN_ACCESS), 0) << (::close(watch), "");
  std::jthread writer([&](std::stop_token stop) {
    std::ofstream out(log(), std::ios::binary | std::ios::app);
    pollfd read_happened{watch, POLLIN, 0};
    char events[4096];
    // Growth is capped at 256 blocks, each at least one read piece long. The stop request ends the
    // loop once the load has returned.
    for (int blocks = 0; blocks < 256 && !stop.stop_requested();) {
      // The 10 ms poll timeout lets the loop see the stop request even when no read happens.
      if (::poll(&read_happened, 1, 10) <= 0 || ::read(watch, events, sizeof events) <= 0) continue;
      out << newer << std::flush;
      ++blocks;
    }
  });
  const auto loaded = times(Diagnostics(dir_));
  writer.request_stop();
  writer.join();
  ::close(watch);

  EXPECT_GT(fs::file_size(log()), text.size()) << "the file grew while it loaded";
  // Only the newest 500 of the records present at open load. No record with time 1000000 appears,
  // although the file grew.
  EXPECT_EQ(loaded, range(last - 499, last));
}

// Memory holds the records kept and one line, never the file: neither a
// large log nor a hole of zero bytes (a crash's leftover) costs much more
// than a small log.
TEST_F(DiagnosticsLog, AHugeLogNeedsLittleMoreMemoryThanASmallOne) {
  using ombrix::test::peak_growth;
  // The log is 64 MiB. A load may grow peak memory by at most 16 MiB more than a small load does.
  constexpr std::uint64_t huge = 64 << 20;
  constexpr std::uint64_t allowance = 16 << 20;
  auto load = [&](const std::vector<std::uint64_t>& expected) {
    std::vector<std::uint64_t> loaded;
    const auto growth = peak_growth([&] { loaded = times(Diagnostics(dir_)); });
    EXPECT_EQ(loaded, expected);
    return growth;
  };

  write_file(log(), line(1) + "\n" + line(2) + "\n");
  load({1, 2});  // the first load also brings the code in
  // This second small load is the baseline, so code brought in on first use is not counted.
  const auto small = load({1, 2});

  std::uint64_t last = 0;
  {
    std::ofstream out(log(), std::ios::binary);
    // Writes at least 64 MiB of valid records. Afterwards last holds the highest time written.
    for (std::uint64_t written = 0; written < huge; ++last) {
      const auto text = line(last + 1) + "\n";
      out << text;
      written += text.size();
    }
  }
  const auto records = load(range(last - 499, last));

  fs::remove(log());
  {
    std::ofstream out(log(), std::ios::binary);
    // Seeking past the end leaves 64 MiB of zero bytes before the one record. The loader still has
    // to pass over all of them.
    out.seekp(static_cast<std::streamoff>(huge));
    out << "\n" << line(1) << "\n";
  }
  const auto hole = load({1});

  EXPECT_LT(records, small + allowance) << "small log: " << small;
  EXPECT_LT(hole, small + allowance) << "small log: " << small;
}

TEST_F(DiagnosticsLog, RecordCopiesTheErrorAndDropsUnknownWords) {
  // The data directory does not exist yet; it is created only when a record is accepted.
  Diagnostics d(dir_ / "missing" / "data");
  EXPECT_TRUE(d.entries().empty());
  d.record("setup_item", "success", std::nullopt, 1);
  // Both calls are refused, one for its operation and one for its error code. So nothing is stored
  // and no directory is made.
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
  // The file holds just this record and one line feed. No line feed comes before it, because the
  // file did not exist before.
  EXPECT_EQ(read_file(d.path()), write_record(r) + "\n");

  struct stat info{};
  ASSERT_EQ(::stat((dir_ / "missing").c_str(), &info), 0);
  // umask can only be read by setting it, so it is set to zero and restored at once. The directory
  // should be 0777 and the file 0666, each less the umask.
  const mode_t umask_now = ::umask(0);
  ::umask(umask_now);
  EXPECT_EQ(info.st_mode & 0777, 0777 & ~umask_now);
  ASSERT_EQ(::stat(d.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~umask_now);
}

TEST_F(DiagnosticsLog, MemoryKeeps500WhileTheFileKeepsAll) {
  Diagnostics d(dir_);
  // There are 501 records with durations 0 to 500. Memory drops duration 0 and keeps 1 to 500,
  // while the file gets all 501 lines.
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
  // 262144 is the limit. A file of exactly that size is appended to. A file one byte larger is
  // first renamed to diagnostics.previous.jsonl, which replaces the old previous file, and the
  // record then starts a new log.
  for (std::uintmax_t size : {262144u, 262145u}) {
    write_file(previous(), old_previous);
    // size - 1 spaces and a line feed give exactly size bytes that end on a whole line, so no line
    // feed is put before the new record.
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
        // 8 threads write 200 records each. Each duration t * 200 + i is unique, so the order of
        // records can be matched between the file and memory.
        for (int i = 0; i < kEach; ++i)
          d.record("discover", "error", AppError("adb_failed", "discovery", "x", true),
                   static_cast<std::uint64_t>(t * kEach + i));
      });
  }
  std::istringstream file(read_file(log()));
  std::vector<std::uint64_t> in_file;
  for (std::string l; std::getline(file, l);) {
    // Every line must parse as one whole record, which would fail if two appends were mixed inside
    // a line.
    auto r = diagnostics::read_record_line(l);
    ASSERT_TRUE(r) << l;
    in_file.push_back(r->duration_ms);
  }
  ASSERT_EQ(in_file.size(), static_cast<std::size_t>(kThreads * kEach));
  std::vector<std::uint64_t> in_memory;
  for (const auto& r : d.entries()) in_memory.push_back(r.duration_ms);
  // Memory and file order match because store and append_line run one after the other under the
  // same lock.
  EXPECT_EQ(in_memory, std::vector<std::uint64_t>(in_file.end() - 500, in_file.end()))
      << "file order equals memory order";
}
