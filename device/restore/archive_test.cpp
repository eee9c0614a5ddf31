/*
 * Drives archive_backup against a fake phone at SDK 33 whose phantom-process setting is "true",
 * placing record and pending files by hand and letting inspect report the resulting status. Each
 * conflict must end with both names gone, their contents kept as "<clock>-<old name>" in
 * backups/archive, and a fresh inspection saying "none". Other tests cover refusals that change
 * nothing, a taken clock name, names holding no record, a multi-buffer record and faults at single
 * disk steps.
 */
#include "device/restore/archive.hpp"

#include <sys/stat.h>

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "device/restore/backup.hpp"
#include "device/test_phone.hpp"

namespace device {
namespace {

using namespace device::testing;
namespace fs = std::filesystem;

// Name -> content of every file in a directory; empty when it is missing.
std::map<std::string, std::string> files_in(const fs::path& dir) {
  // Only regular files are listed, so a leftover link or pipe would not appear; a missing
  // directory gives an empty map.
  std::map<std::string, std::string> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) out[entry.path().filename().string()] = slurp(entry.path());
  }
  return out;
}

class ArchiveTest : public ::testing::Test {
 protected:
  ArchiveTest() : fake_(phone_at(33, "true")), runtime_(fake_.runtime()) {}

  // Records a failure when inspection fails but still returns a default Inspection, so the calling
  // test reaches its own checks.
  Inspection look() {
    auto inspection = inspect(*runtime_, serial);
    EXPECT_TRUE(inspection) << inspection.error().message;
    return inspection.value_or(Inspection{});
  }
  fs::path record() const { return backup_path(*runtime_, identity); }
  fs::path archive() const { return runtime_->backups / "archive"; }

  // A record matching the phone's build, which inspection reports as "available", and one naming
  // another build; both are declared before fake_ and built first, which works since neither uses
  // it.
  const std::string fits_ = *write_backup({identity, fingerprint_at(33), 33, "monitor", "true", "false"});
  const std::string old_build_ = *write_backup({identity, "old build", 33, "monitor", "true", "false"});
  FakePhone fake_;
  std::unique_ptr<Runtime> runtime_;
};

TEST_F(ArchiveTest, MovesEveryConflictAwayAndAnswersAFreshInspection) {
  struct Case {
    std::string status, record, pending, value;
  };
  // Each status with the files that produce it: a pending file alone gives "incomplete", "{" gives
  // "unreadable", a record of another build gives "system_changed", and a fitting record whose
  // setting was removed gives "external_change"; an empty text means no file.
  for (const Case& c : {Case{"incomplete", "", "half", "true"}, Case{"unreadable", "{", "", "true"},
                        Case{"system_changed", old_build_, "x", "true"}, Case{"external_change", fits_, "", "null"}}) {
    SCOPED_TRACE(c.status);
    // Each case starts without a backups directory, so files archived by the previous case are not
    // counted.
    fs::remove_all(runtime_->backups);
    fake_.update([&](Json& d) {
      auto& global = phone(d)["settings"]["global"];
      if (c.value == "null") global.erase("settings_enable_monitor_phantom_procs");
      else global["settings_enable_monitor_phantom_procs"] = c.value;
    });
    if (!c.record.empty()) put_file(record(), c.record);
    if (!c.pending.empty()) put_file(pending_path(record()), c.pending);
    const Inspection current = look();
    ASSERT_EQ(current.backup_status, c.status);

    // Archived with the inspection just taken, so the phone-and-record comparison inside
    // archive_backup matches.
    auto archived = archive_backup(*runtime_, current);
    ASSERT_TRUE(archived) << archived.error().message;
    EXPECT_EQ(archived->backup_status, "none");
    EXPECT_FALSE(fs::exists(record()));
    EXPECT_FALSE(fs::exists(pending_path(record())));
    std::map<std::string, std::string> by_old_name;
    for (const auto& [name, content] : files_in(archive())) {
      // Archive names are "<nanoseconds>-<old name>": the first non-digit must be that dash, and
      // the number, written by to_string, has no leading zero.
      const auto dash = name.find('-');
      ASSERT_NE(dash, std::string::npos);
      EXPECT_EQ(name.find_first_not_of("0123456789"), dash) << name;
      EXPECT_NE(name[0], '0');
      by_old_name[name.substr(dash + 1)] = content;
    }
    std::map<std::string, std::string> expected;
    if (!c.record.empty()) expected[record().filename().string()] = c.record;
    if (!c.pending.empty()) expected[pending_path(record()).filename().string()] = c.pending;
    EXPECT_EQ(by_old_name, expected);

    // A new record can start now.
    fake_.update([](Json& d) { phone(d)["settings"]["global"]["settings_enable_monitor_phantom_procs"] = "true"; });
  }
}

TEST_F(ArchiveTest, RefusesWhatNeedsNoArchiveOrHasChanged) {
  // No record gives status "none", refused with the exact error AppError::from builds; a fitting
  // record, status "available", is refused the same way.
  EXPECT_EQ(archive_backup(*runtime_, look()).error(), diagnostics::AppError::from("当前恢复记录不需要归档"));
  put_file(record(), fits_);
  EXPECT_EQ(archive_backup(*runtime_, look()).error().message, "当前恢复记录不需要归档");  // available

  put_file(record(), old_build_);
  Inspection stale = look();
  // The inspection now read from this record no longer matches `stale`, so the request is refused
  // before anything is created: the record is untouched and no archive directory exists.
  put_file(record(), "{");  // the record changed after the page looked
  EXPECT_EQ(archive_backup(*runtime_, stale).error(),
            diagnostics::AppError("state_conflict", "validation", "设备或记录已变化，请重新检查", false));
  EXPECT_EQ(slurp(record()), "{");
  EXPECT_FALSE(fs::exists(archive()));
}

TEST_F(ArchiveTest, NeverOverwritesAnArchivedFile) {
  put_file(record(), old_build_);
  // A file already at the name the fixed clock below will produce.
  const fs::path taken = archive() / ("1700000000000000000-" + record().filename().string());
  put_file(taken, "an earlier archive");
  // Its fault step lies beyond any step this archive takes, as the later success with the same
  // disk shows; it serves here for its fixed clock.
  FaultyDisk disk(1 << 30, FaultyDisk::Mode::fail_one);
  disk.fixed_clock = 1700000000000000000u;
  // create_new refuses the existing name, so neither the earlier archive nor the record changes.
  EXPECT_EQ(archive_backup(*runtime_, look(), disk).error(), diagnostics::AppError::from("无法归档恢复记录"));
  EXPECT_EQ(slurp(taken), "an earlier archive");
  EXPECT_EQ(slurp(record()), old_build_);

  disk.fixed_clock = 1700000000000000001u;
  auto archived = archive_backup(*runtime_, look(), disk);
  ASSERT_TRUE(archived) << archived.error().message;
  EXPECT_EQ(slurp(archive() / ("1700000000000000001-" + record().filename().string())), old_build_);
  EXPECT_EQ(slurp(taken), "an earlier archive");
}

TEST_F(ArchiveTest, FileInPlaceOfTheBackupsDirectory) {
  // A regular file where the backups directory belongs: inspection calls it unreadable, no archive
  // directory can be made under it, and the file stays as it was.
  put_file(runtime_->backups, "not a directory");
  const Inspection current = look();
  ASSERT_EQ(current.backup_status, "unreadable");
  EXPECT_EQ(archive_backup(*runtime_, current).error().message, "无法创建恢复记录归档目录");
  EXPECT_EQ(slurp(runtime_->backups), "not a directory");
}

// A link to nothing, a pipe or a link to a device holds no record to keep:
// the archive removes the name and goes on.
TEST_F(ArchiveTest, ClearsNamesThatHoldNoRecord) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  // Each leaves only a pending name, so inspection says "incomplete"; the archive cannot open any
  // of them as a record, removes the name instead and copies nothing.
  const Case cases[] = {
      {"link to nothing", [&](const fs::path& p) { fs::create_symlink(runtime_->backups / "gone", p); }},
      {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
  };
  const fs::path pending = pending_path(record());
  for (const auto& c : cases) {
    fs::remove_all(runtime_->backups);
    fs::create_directories(runtime_->backups);
    c.make(pending);
    const Inspection current = look();
    ASSERT_EQ(current.backup_status, "incomplete") << c.name;
    auto archived = archive_backup(*runtime_, current);
    ASSERT_TRUE(archived) << c.name << ": " << archived.error().message;
    EXPECT_EQ(archived->backup_status, "none") << c.name;
    // symlink_status looks at the name itself, so even a dangling link would still count as
    // present.
    EXPECT_EQ(fs::symlink_status(pending).type(), fs::file_type::not_found) << c.name;
    EXPECT_TRUE(files_in(archive()).empty()) << c.name;
  }
}

// A record too large to be read on inspection is still copied whole, over
// more than one buffer's worth, so the phone is never left without a way on.
TEST_F(ArchiveTest, ARecordOfAnySizeIsArchivedWhole) {
  // 70 KiB exceeds the 65536-byte copy buffer, so the copy takes at least two reads; leading
  // spaces keep the text valid JSON, so "unreadable" does not come from its syntax.
  const std::string padded = std::string(70 * 1024 - fits_.size(), ' ') + fits_;
  put_file(record(), padded);
  const Inspection current = look();
  ASSERT_EQ(current.backup_status, "unreadable");

  auto archived = archive_backup(*runtime_, current);
  ASSERT_TRUE(archived) << archived.error().message;
  EXPECT_EQ(archived->backup_status, "none");
  EXPECT_FALSE(fs::exists(record()));
  const auto kept = files_in(archive());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept.begin()->first.ends_with("-" + record().filename().string())) << kept.begin()->first;
  // Compared with == so that a failure prints the archived size rather than 70 KiB of text.
  EXPECT_TRUE(kept.begin()->second == padded) << "archived " << kept.begin()->second.size() << " bytes";
}

// The archive takes a copy only once all of it was read: a read that fails
// part way leaves no fragment beside the archived records, and the record
// stays for the next try. A failed write keeps what it made.
TEST_F(ArchiveTest, AFailedReadLeavesNoPartialCopy) {
  // 150 KiB fills three 64 KiB buffers, so a run makes at least three read_some and three
  // write_all steps.
  const std::string padded = std::string(150 * 1024 - fits_.size(), ' ') + fits_;
  put_file(record(), padded);
  const Inspection current = look();
  // A run without faults whose `steps` names every disk step in order, used to locate each read
  // and write.
  FaultyDisk rehearsal(1 << 30, FaultyDisk::Mode::fail_one);
  ASSERT_TRUE(archive_backup(*runtime_, current, rehearsal));
  for (const auto& [name, failing] : std::vector<std::pair<std::string, std::string>>{
           {"read_some", "无法读取恢复记录进行归档"}, {"write_all", "无法保存恢复记录归档"}}) {
    int seen = 0;
    for (std::size_t step = 0; step < rehearsal.steps.size(); ++step) {
      if (rehearsal.steps[step] != name || ++seen > 3) continue;
      SCOPED_TRACE(name + " #" + std::to_string(seen));
      fs::remove_all(archive());
      put_file(record(), padded);
      // Steps count from 1, so this disk fails exactly at the chosen step.
      FaultyDisk disk(static_cast<int>(step) + 1, FaultyDisk::Mode::fail_one);
      auto archived = archive_backup(*runtime_, current, disk);
      ASSERT_FALSE(archived);
      EXPECT_EQ(archived.error().message, failing);
      EXPECT_EQ(slurp(record()), padded);
      const auto kept = files_in(archive());
      // A failed read removes its partial copy; a failed write leaves the one file it made beside
      // the untouched record.
      EXPECT_EQ(kept.size(), name == "read_some" ? 0u : 1u);
    }
    // Three steps of each name show the record really spanned several buffers.
    EXPECT_GE(seen, 3) << name;
  }
}

TEST_F(ArchiveTest, DirectoryInPlaceOfTheRecordCannotBeRead) {
  // A directory at the record name: inspection calls it unreadable, and whether opening or reading
  // fails, the archive gives the read message and leaves the directory.
  fs::create_directories(record());
  const Inspection current = look();
  ASSERT_EQ(current.backup_status, "unreadable");
  EXPECT_EQ(archive_backup(*runtime_, current).error().message, "无法读取恢复记录进行归档");
  EXPECT_TRUE(fs::is_directory(record()));
}

}  // namespace
}  // namespace device
