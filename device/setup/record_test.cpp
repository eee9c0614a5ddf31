// The companion-app restore record on disk: its name, its text, and what a
// failed save leaves behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "device/restore/backup.hpp"
#include "device/setup/test_companion.hpp"

namespace device::setup {
namespace {

using namespace device::setup::testing;
namespace fs = std::filesystem;

// Each test gets a fresh temporary directory. The adb path points nowhere, so only the disk is
// used.
class RecordFiles : public ::testing::Test {
 protected:
  TempDir dir;
  Runtime runtime{"/nonexistent/adb", dir.path()};
  Inspection inspection = phone_inspection();
  // The two keys are listed out of byte order, so the saved text shows that the map sorts them.
  Record record{identity, fingerprint_at(33), {{"RUN_IN_BACKGROUND", "ignore"}, {"RUN_ANY_IN_BACKGROUND", "default"}}};

  fs::path file() const { return path(runtime, identity, "background"); }
  fs::path pending() const { return pending_path(file()); }
  // Gives an empty Record when the read fails or finds nothing, so a comparison with record
  // catches both.
  Record stored() {
    auto read = read_record(runtime, inspection, "background");
    return read && *read ? **read : Record{};
  }
  // Reduces each read to "none", "record" or "code:message", so one string can be compared per
  // case.
  std::string read_outcome() {
    auto read = read_record(runtime, inspection, "background");
    if (!read) return read.error().code + ":" + read.error().message;
    return *read ? "record" : "none";
  }
};

TEST_F(RecordFiles, NamesBesideThePhoneRecord) {
  EXPECT_EQ(path(runtime, "AB1", "battery"), runtime.backups / "414231.battery.setup.json");
  EXPECT_EQ(pending_path(path(runtime, "AB1", "battery")), runtime.backups / "414231.battery.setup.pending");
  // The expectations show the identity's bytes written as hex, so even an unprintable byte gives a
  // plain name.
  EXPECT_EQ(path(runtime, "\x0f", "background").filename(), "0f.background.setup.json");
}

TEST_F(RecordFiles, SavedOnceAndReadBack) {
  EXPECT_EQ(read_outcome(), "none");
  ASSERT_TRUE(save_record(runtime, inspection, "background", record));
  EXPECT_EQ(slurp(file()), R"({"identity":"SER-0123456789abcdef","fingerprint":")" + fingerprint_at(33) +
                               R"(","original":{"RUN_ANY_IN_BACKGROUND":"default","RUN_IN_BACKGROUND":"ignore"}})");
  EXPECT_FALSE(fs::exists(pending()));
  EXPECT_EQ(stored(), record);

  // The content differs and its original map is empty, yet the save is refused only because a
  // record already exists at the name.
  auto again = save_record(runtime, inspection, "background", Record{identity, fingerprint_at(33), {}});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), diagnostics::AppError("backup_conflict", "validation", "恢复记录已存在，请重新检测", false));
  EXPECT_EQ(stored(), record) << "never replaced";
}

TEST_F(RecordFiles, ReadingRules) {
  const std::string head = R"("identity":"SER-0123456789abcdef","fingerprint":")" + fingerprint_at(33) + R"(")";
  const std::string corrupt = "backup_conflict:后台设置恢复记录损坏，请保留记录并反馈问题";
  // In order: an extra key, the array form and any key order are accepted. A missing original, a
  // non-string value, an array original, a repeated key, trailing text and empty text are all
  // corrupt. Another identity is a mismatch, and a key this item does not own fails validation.
  const std::pair<std::string, std::string> cases[] = {
      {"{" + head + R"(,"original":{"RUN_IN_BACKGROUND":"ignore"},"note":"kept by hand"})", "record"},
      {"\n [\"SER-0123456789abcdef\",\"" + fingerprint_at(33) + R"(",{"RUN_IN_BACKGROUND":"allow"}] )", "record"},
      {R"({"original":{},)" + head + "}", "record"},
      {"{" + head + "}", corrupt},
      {"{" + head + R"(,"original":{"RUN_IN_BACKGROUND":1}})", corrupt},
      {"{" + head + R"(,"original":["ignore"]})", corrupt},
      {"{" + head + R"(,"original":{},"identity":"x"})", corrupt},
      {"{" + head + R"(,"original":{}} x)", corrupt},
      {"", corrupt},
      {R"({"identity":"SER-other","fingerprint":")" + fingerprint_at(33) + R"(","original":{}})",
       "backup_conflict:后台设置恢复记录与当前系统不一致，已停止修改"},
      {"{" + head + R"(,"original":{"RUN_IN_BACKGROUND":"allow","battery":"allow"}})",
       "state_conflict:后台设置恢复值不合法，已停止操作"},
  };
  // Every case overwrites the same file, so each read sees only its own text.
  for (const auto& [text, want] : cases) {
    put_file(file(), text);
    EXPECT_EQ(read_outcome(), want) << text;
  }
  fs::remove(file());
  // A directory at the record's name resolves but cannot be read, which is the read error rather
  // than no record.
  fs::create_directories(file());
  EXPECT_EQ(read_outcome(), "backup_conflict:无法读取后台设置恢复记录");
}

// A name that leads nowhere holds no one's way back: it reads as no record,
// and the first save puts the record in its place.
TEST_F(RecordFiles, ABrokenLinkIsNoRecordAndTheSaveReplacesIt) {
  // The directory must exist before a link can be made inside it.
  fs::create_directories(runtime.backups);
  // The first target does not exist; the second is the link itself, a loop that also resolves to
  // nothing.
  for (const fs::path& target : {runtime.backups / "gone", file()}) {
    SCOPED_TRACE(target);
    fs::remove(file());
    fs::create_symlink(target, file());
    EXPECT_EQ(read_outcome(), "none");
    ASSERT_TRUE(save_record(runtime, inspection, "background", record));
    EXPECT_EQ(fs::symlink_status(file()).type(), fs::file_type::regular);
    // Had the save followed the link, a file named gone would now exist.
    EXPECT_FALSE(fs::exists(runtime.backups / "gone")) << "the link is replaced, not followed";
    EXPECT_EQ(stored(), record);
  }
}

TEST_F(RecordFiles, APendingFileOfAnEarlierSaveIsOverwritten) {
  // Leftover half-written text at the pending name; the save removes it and creates the file anew.
  put_file(pending(), R"({"identity":"SER-0123456789abcdef","fingerprint":"half wr)");
  ASSERT_TRUE(save_record(runtime, inspection, "background", record));
  EXPECT_FALSE(fs::exists(pending()));
  EXPECT_EQ(stored(), record);
}

TEST_F(RecordFiles, AFailedSaveLeavesNoRecordAndAtMostItsPendingFile) {
  struct Case {
    const char* step;
    std::string message;
    bool pending_left;
  };
  // The steps of a save with nothing on disk: create_directories, create_new,
  // write_all, sync, exists (record), rename, sync_directory.
  const Case cases[] = {
      {"create_directories", "无法创建后台设置恢复目录", false},
      {"create_new", "无法保存后台设置原值", false},
      {"write_all", "无法保存后台设置原值", true},
      {"sync", "无法保存后台设置原值", true},
      {"rename", "无法完成后台设置原值备份", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    fs::remove_all(runtime.backups);
    // A first save on a disk that fails nothing before step 1000 records the step names of a full
    // save. at is the 1-based position of the step under test.
    FaultyDisk probe(1000, FaultyDisk::Mode::fail_one);
    ASSERT_TRUE(save_record(runtime, inspection, "background", record, probe));
    const auto at = std::find(probe.steps.begin(), probe.steps.end(), c.step) - probe.steps.begin() + 1;
    fs::remove_all(runtime.backups);

    // A second disk set to that position fails exactly that step of an otherwise identical save.
    FaultyDisk disk(static_cast<int>(at), FaultyDisk::Mode::fail_one);
    auto saved = save_record(runtime, inspection, "background", record, disk);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, c.message);
    EXPECT_FALSE(fs::exists(file()));
    // Failures before the pending file is created leave nothing. Those after it leave the pending
    // file, because a failed save does not remove it.
    EXPECT_EQ(fs::exists(pending()), c.pending_left);
    // A plain disk then saves over whatever the failure left behind.
    EXPECT_TRUE(save_record(runtime, inspection, "background", record)) << "the next save goes through";
    EXPECT_EQ(stored(), record);
  }
}

}  // namespace
}  // namespace device::setup
