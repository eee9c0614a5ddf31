/*
 * Tests the restore record: its hex file name, its text round trip and refusals, read_backup's
 * split between no record and trouble, and how save_backup behaves when a directory cannot be
 * made, a name is taken, encoding fails, or a FaultyDisk fails or stops at each step in turn.
 */
#include "device/restore/backup.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "device/test_disk.hpp"

namespace device {
namespace {

using testing::FaultyDisk;
using testing::TempDir;
using testing::put_file;
using testing::slurp;
namespace fs = std::filesystem;

// Exactly what write_backup makes of sample: compact, keys in declaration order.
const Backup sample{"AB1", "brand/p/d:13/X/1:user/release-keys", 33, "monitor", "null", "false"};
constexpr std::string_view sample_text =
    R"({"identity":"AB1","fingerprint":"brand/p/d:13/X/1:user/release-keys","sdk":33,"strategy":"monitor",)"
    R"("original":"null","target":"false"})";

class BackupTest : public ::testing::Test {
 protected:
  TempDir data;
  // The backups directory lies under the temporary data path, as the naming test shows.
  Runtime runtime{"/nonexistent/adb", data.path()};
  fs::path record = backup_path(runtime, "AB1");
  fs::path pending = pending_path(record);
};

TEST_F(BackupTest, NamesTheRecordByTheIdentityInLowerCaseHex) {
  EXPECT_EQ(record, data.path() / "backups" / "414231.json");
  EXPECT_EQ(pending, data.path() / "backups" / "414231.pending");
  // Every byte is encoded, 0x05 and 0xff included: '.' is 0x2e and 'z' 0x7a.
  EXPECT_EQ(backup_path(runtime, std::string("\x05\xff.z", 4)).filename(), "05ff2e7a.json");
  EXPECT_FALSE(fs::exists(data.path() / "backups"));  // naming touches nothing
}

TEST_F(BackupTest, TextHasDeclaredKeyOrderAndReadsBackEqual) {
  EXPECT_EQ(write_backup(sample), sample_text);
  EXPECT_EQ(read_backup_text(sample_text), sample);
  // The array form takes the six values by position; surrounding spaces are allowed.
  EXPECT_EQ(read_backup_text(R"( ["AB1","f",31,"limit","32","2147483647"] )"),
            (Backup{"AB1", "f", 31, "limit", "32", "2147483647"}));
  // Keys in any order, and an unknown key is ignored.
  EXPECT_EQ(read_backup_text(R"({"target":"false","extra":[1],"original":"null","strategy":"monitor","sdk":33,)"
                             R"("fingerprint":"brand/p/d:13/X/1:user/release-keys","identity":"AB1"})"),
            sample);
  // A lone 0xff byte is not valid UTF-8, so encoding fails.
  EXPECT_FALSE(write_backup(Backup{"AB1", "\xff", 33, "monitor", "null", "false"}));
}

TEST_F(BackupTest, RefusesTextThatIsNotARecord) {
  // Refused in turn: a missing key, sdk as a string, text after the object, a repeated key, a
  // negative sdk, an array of five, empty text and null.
  for (std::string_view bad : {
           R"({"identity":"AB1","fingerprint":"f","sdk":33,"strategy":"monitor","target":"false"})",
           R"({"identity":"AB1","fingerprint":"f","sdk":"33","strategy":"monitor","original":"null","target":"false"})",
           R"({"identity":"AB1","fingerprint":"f","sdk":33,"strategy":"monitor","original":"null","target":"false"} x)",
           R"({"identity":"AB1","identity":"AB2","fingerprint":"f","sdk":33,"strategy":"monitor","original":"null","target":"false"})",
           R"({"identity":"AB1","fingerprint":"f","sdk":-1,"strategy":"monitor","original":"null","target":"false"})",
           R"(["AB1","f",33,"monitor","null"])", "", "null"}) {
    EXPECT_FALSE(read_backup_text(bad)) << bad;
  }
}

TEST_F(BackupTest, ReadTellsNoRecordFromTroubleWithIt) {
  EXPECT_EQ(read_backup(runtime, "AB1").value(), std::nullopt);

  put_file(record, sample_text);
  EXPECT_EQ(read_backup(runtime, "AB1").value(), sample);

  put_file(record, R"({"identity":"AB1"})");
  // A readable file with the wrong content is a conflict, worded apart from a failure to read.
  EXPECT_EQ(read_backup(runtime, "AB1").error(),
            diagnostics::AppError("backup_conflict", "validation", "恢复记录无法读取，已停止修改", false));

  fs::remove(record);
  // A directory at the record name fails to read with an error other than ENOENT.
  fs::create_directory(record);
  EXPECT_EQ(read_backup(runtime, "AB1").error().message, "无法读取恢复记录，已停止修改");

  fs::remove_all(runtime.backups);
  put_file(runtime.backups, "a file where the directory belongs");
  EXPECT_EQ(read_backup(runtime, "AB1").error().message, "无法读取恢复记录，已停止修改");
}

TEST_F(BackupTest, SaveCreatesTheDirectoryAndLeavesOnlyTheRecord) {
  ASSERT_TRUE(save_backup(runtime, sample));
  EXPECT_EQ(slurp(record), sample_text);
  // The record is the only entry: no pending file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(runtime.backups), fs::directory_iterator()), 1);
}

TEST_F(BackupTest, SaveNeverTouchesAPendingFileItDidNotCreate) {
  put_file(pending, "left by a crash");
  EXPECT_EQ(save_backup(runtime, sample).error(),
            diagnostics::AppError("backup_conflict", "validation",
                                  "无法创建恢复记录；请检查目录权限或上次未完成的操作", false));
  EXPECT_EQ(slurp(pending), "left by a crash");
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(BackupTest, SaveInAReadOnlyDirectoryLeavesNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root; the other faults cover this path";
  fs::create_directories(runtime.backups);
  // Read and search but no write, so the pending file cannot be created.
  fs::permissions(runtime.backups, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(save_backup(runtime, sample).error().message, "无法创建恢复记录；请检查目录权限或上次未完成的操作");
  fs::permissions(runtime.backups, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(runtime.backups));
}

TEST_F(BackupTest, SaveFailsCleanlyWhenTheDirectoryCannotBeMade) {
  put_file(runtime.backups, "a file where the directory belongs");
  EXPECT_EQ(save_backup(runtime, sample).error().message, "无法建立恢复记录目录");
  EXPECT_EQ(slurp(runtime.backups), "a file where the directory belongs");
}

TEST_F(BackupTest, SaveFailsAtTheRenameWhenADirectoryHoldsTheRecordName) {
  // The rename fails on the directory; save_backup then removes its pending file and leaves the
  // directory.
  fs::create_directories(record);
  EXPECT_EQ(save_backup(runtime, sample).error().message, "保存恢复记录失败");
  EXPECT_FALSE(fs::exists(pending));
  EXPECT_TRUE(fs::is_directory(record));
}

TEST_F(BackupTest, EncodingFailureRemovesItsPendingFile) {
  EXPECT_EQ(save_backup(runtime, Backup{"AB1", "bad \xff", 33, "monitor", "null", "false"}).error().message,
            "恢复记录编码失败");
  EXPECT_FALSE(fs::exists(pending));
  EXPECT_FALSE(fs::exists(record));
}

// Whatever step a save fails or stops at, the record under its name is either
// absent or complete, and a failed save leaves no pending file of its own.
TEST_F(BackupTest, EveryStepOfASaveLeavesNoPartialRecord) {
  // Tries each step in turn, first failing that step alone, then stopping the save there; the
  // first step count the disk never reaches ends the loop, and that save must succeed.
  for (auto mode : {FaultyDisk::Mode::fail_one, FaultyDisk::Mode::stop_here}) {
    for (int step = 1;; ++step) {
      fs::remove_all(runtime.backups);
      FaultyDisk disk(step, mode);
      const auto saved = save_backup(runtime, sample, disk);
      if (!disk.failed()) {
        ASSERT_TRUE(saved);
        break;
      }
      SCOPED_TRACE(std::to_string(step) + " " + disk.steps[step - 1] +
                   (mode == FaultyDisk::Mode::fail_one ? " failed" : " stopped"));
      // Read through the real disk: it must succeed, so a half-written record under the name would
      // fail here.
      const auto read = read_backup(runtime, "AB1");
      ASSERT_TRUE(read);
      if (*read) {
        EXPECT_EQ(**read, sample);
      }
      // A failed step leaves no pending file; a stop may leave one, but only while the record is
      // still absent.
      if (mode == FaultyDisk::Mode::fail_one) {
        EXPECT_FALSE(fs::exists(pending));
      } else if (fs::exists(pending)) {
        EXPECT_FALSE(*read);  // stopped before the rename: the next inspection says "incomplete"
      }
      if (saved) {
        EXPECT_TRUE(*read);  // success is never reported without the record in place
      }
    }
  }
}

}  // namespace
}  // namespace device
