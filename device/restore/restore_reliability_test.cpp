// The restore record is the user's only way back to the phone's old value.
// These tests stop an apply, a restore and an archive at every step, look at
// the phone again and check that the way back is never lost, never replaced
// by another phone's record and never claims a value the phone did not have.
#include <gtest/gtest.h>

#include "device/restore/archive.hpp"
#include "device/restore/backup.hpp"
#include "device/restore/change_setting.hpp"
#include "device/test_phone.hpp"

namespace device {
namespace {

using namespace device::testing;
namespace fs = std::filesystem;

// The adb calls of one change, by number: 1-8 the first inspection (6 property
// reads, 7 the setting, 8 the probe), 9 the write, 10-17 the read-back
// inspection. One call of each kind is enough: the others end alike.
const std::vector<int> change_call_steps{1, 6, 7, 8, 9, 10, 16, 17};

class RestoreReliabilityTest : public ::testing::Test {
 protected:
  RestoreReliabilityTest() : fake_(phone_at(33, "true")), runtime_(fake_.runtime()) {}

  Inspection look() {
    auto inspection = inspect(*runtime_, serial);
    EXPECT_TRUE(inspection) << inspection.error().message;
    return inspection.value_or(Inspection{});
  }
  void reset(const std::string& value, bool with_record) {
    fs::remove_all(runtime_->backups);
    fake_.update([&](Json& d) {
      phone(d)["settings"]["global"]["settings_enable_monitor_phantom_procs"] = value;
      d.erase("overrides");
    });
    if (with_record) {
      ASSERT_TRUE(save_backup(*runtime_, original_record_));
    }
  }
  std::string setting() const { return setting_of(fake_, 33); }

  // What must hold after any interruption: the phone holds its old value or
  // the target; when it holds the target, the record of the old value is there.
  void expect_way_back() {
    const Inspection now = look();
    const auto record = read_backup(*runtime_, identity);
    ASSERT_TRUE(record) << record.error().message;
    EXPECT_TRUE(setting() == "true" || setting() == "false") << setting();
    if (setting() == "false") {
      ASSERT_TRUE(*record) << "the phone was changed but its old value is gone";
    }
    if (*record) {
      EXPECT_EQ(**record, original_record_);
    }
    EXPECT_TRUE(now.backup_status == "none" || now.backup_status == "available" ||
                now.backup_status == "incomplete")
        << now.backup_status;
  }

  // The user's way forward: archive what is left in conflict, apply, then restore.
  void expect_round_trip_still_works() {
    Inspection now = look();
    if (now.backup_status != "none" && now.backup_status != "available") {
      auto archived = archive_backup(*runtime_, now);
      ASSERT_TRUE(archived) << archived.error().message;
      now = *archived;
    }
    auto applied = change_setting(*runtime_, now, false);
    ASSERT_TRUE(applied) << applied.error().message;
    EXPECT_EQ(setting(), "false");
    auto restored = change_setting(*runtime_, *applied, true);
    ASSERT_TRUE(restored) << restored.error().message;
    EXPECT_EQ(setting(), "true");
    EXPECT_FALSE(fs::exists(backup_path(*runtime_, identity)));
  }

  const Backup original_record_{identity, fingerprint_at(33), 33, "monitor", "true", "false"};
  FakePhone fake_;
  std::unique_ptr<Runtime> runtime_;
};

TEST_F(RestoreReliabilityTest, ApplyStoppedAtEverySaveStep) {
  for (auto mode : {FaultyDisk::Mode::fail_one, FaultyDisk::Mode::stop_here}) {
    for (int step = 1;; ++step) {
      reset("true", false);
      FaultyDisk disk(step, mode);
      const auto applied = change_setting(*runtime_, look(), false, disk);
      if (!disk.failed()) {
        ASSERT_TRUE(applied) << applied.error().message;
        break;
      }
      SCOPED_TRACE(std::to_string(step) + " " + disk.steps[step - 1]);
      ASSERT_FALSE(applied);
      EXPECT_EQ(setting(), "true");  // a save that did not finish never lets the phone be touched
      expect_way_back();
      // A failed save cleans up after itself; only a stop can leave a pending file to archive.
      if (mode == FaultyDisk::Mode::fail_one) EXPECT_NE(look().backup_status, "incomplete");
      else expect_round_trip_still_works();
    }
  }
}

TEST_F(RestoreReliabilityTest, ApplyInterruptedAtEveryAdbCall) {
  for (int call : change_call_steps) {
    SCOPED_TRACE("adb call " + std::to_string(call));
    reset("true", false);
    const Inspection before = look();
    fail_shell_call(fake_, call);
    change_setting(*runtime_, before, false);  // a failed probe alone does not stop it
    expect_way_back();
    expect_round_trip_still_works();
  }
}

TEST_F(RestoreReliabilityTest, RestoreInterruptedAtEveryStep) {
  std::vector<int> steps = change_call_steps;
  steps.push_back(0);  // 0: the delete of the record
  for (int call : steps) {
    SCOPED_TRACE("step " + std::to_string(call));
    reset("false", true);
    const Inspection before = look();
    std::unique_ptr<FaultyDisk> disk;
    if (call > 0) {
      fail_shell_call(fake_, call);
      disk = std::make_unique<FaultyDisk>(1 << 30, FaultyDisk::Mode::fail_one);
    } else {
      disk = std::make_unique<FaultyDisk>(1, FaultyDisk::Mode::stop_here);
    }
    const bool done = change_setting(*runtime_, before, true, *disk).has_value();
    expect_way_back();
    if (!done) {  // restoring again puts the old value back and clears the record
      auto restored = change_setting(*runtime_, look(), true);
      ASSERT_TRUE(restored) << restored.error().message;
    }
    EXPECT_EQ(setting(), "true");
    EXPECT_FALSE(fs::exists(backup_path(*runtime_, identity)));
  }
}

// Wherever an archive stops, each file it had to move is whole in one place
// or the other, nothing archived before is touched, and archiving again
// finishes the job. (A failed step ends an archive at once, so stopping there
// and failing there leave the same.)
TEST_F(RestoreReliabilityTest, ArchiveStoppedAtEveryStepKeepsEachFileWhole) {
  const fs::path archive = runtime_->backups / "archive";
  const fs::path record = backup_path(*runtime_, identity);
  const std::string other_build = *write_backup({identity, "old build", 33, "monitor", "true", "false"});
  for (int step = 1;; ++step) {
    reset("true", false);
    put_file(archive / "1-earlier.json", "earlier");
    put_file(record, other_build);
    put_file(pending_path(record), "half");
    FaultyDisk disk(step, FaultyDisk::Mode::stop_here);
    const auto archived = archive_backup(*runtime_, look(), disk);
    if (!disk.failed()) {
      ASSERT_TRUE(archived) << archived.error().message;
      break;
    }
    SCOPED_TRACE(std::to_string(step) + " " + disk.steps[step - 1]);
    EXPECT_EQ(slurp(archive / "1-earlier.json"), "earlier");
    for (const auto& [source, content] : {std::pair{record, other_build}, {pending_path(record), "half"}}) {
      bool whole = fs::exists(source) && slurp(source) == content;
      for (const auto& entry : fs::directory_iterator(archive)) {
        const std::string name = entry.path().filename().string();
        whole = whole || (name.ends_with("-" + source.filename().string()) && slurp(entry.path()) == content);
      }
      EXPECT_TRUE(whole) << source;
    }
    const Inspection after = look();
    if (after.backup_status != "none") {
      auto finished = archive_backup(*runtime_, after);
      ASSERT_TRUE(finished) << finished.error().message;
      EXPECT_EQ(finished->backup_status, "none");
    }
  }
  expect_round_trip_still_works();
}

TEST_F(RestoreReliabilityTest, AnotherPhoneNeverTouchesThisRecord) {
  Json description = phone_at(33, "true");
  Json second = FakePhone::usb_phone("fedcba9876543210", 33);
  phone(second)["properties"]["ro.serialno"] = std::string(identity) + "0";  // a close but different identity
  phone(second)["activity_settings"] = {{"max_phantom_processes", "32"}};
  phone(second)["settings"]["global"]["settings_enable_monitor_phantom_procs"] = "true";
  description["phones"].push_back(phone(second));
  FakePhone two(description);
  auto runtime = two.runtime();

  auto first = change_setting(*runtime, *inspect(*runtime, serial), false);
  ASSERT_TRUE(first) << first.error().message;
  const std::string record = slurp(backup_path(*runtime, identity));
  auto other = change_setting(*runtime, *inspect(*runtime, "fedcba9876543210"), false);
  ASSERT_TRUE(other) << other.error().message;
  EXPECT_EQ(slurp(backup_path(*runtime, identity)), record);
  EXPECT_NE(backup_path(*runtime, other->identity), backup_path(*runtime, identity));
  auto restored = change_setting(*runtime, *first, true);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_TRUE(fs::exists(backup_path(*runtime, other->identity)));
}

}  // namespace
}  // namespace device
