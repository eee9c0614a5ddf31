// Restore records and checklist records read from whatever lies under their
// names. The program writes a few hundred bytes there; a pipe, a device, a
// directory or a huge file must end the read at once with the unreadable
// answer, without memory to match the file.
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "device/restore/backup.hpp"
#include "device/setup/test_companion.hpp"

namespace device {
namespace {

using namespace device::setup::testing;
namespace fs = std::filesystem;

template <class T>
std::string outcome(const diagnostics::Result<std::optional<T>>& read) {
  if (!read) return read.error().message;
  return *read ? "record" : "none";
}

TEST(StrangeRecordFiles, ReadAsUnreadableAtOnce) {
  TempDir dir;
  const Runtime runtime{"/nonexistent/adb", dir.path()};
  const Inspection inspection = phone_inspection();
  const fs::path backup = backup_path(runtime, identity);
  const fs::path checklist = setup::path(runtime, identity, "background");
  const std::string backup_text = *write_backup({identity, fingerprint_at(33), 33, "monitor", "null", "false"});
  const std::string checklist_text =
      *setup::write_record_text({identity, fingerprint_at(33), {{"RUN_IN_BACKGROUND", "ignore"}}});

  constexpr std::size_t bound = 64 * 1024;
  // A record that reads as one, padded with white space to `size` bytes.
  const auto padded = [](const fs::path& path, const std::string& text, std::size_t size) {
    put_file(path, text + std::string(size - text.size(), ' '));
  };
  using Make = std::function<void(const fs::path&, const std::string&)>;
  struct Case {
    const char* name;
    Make make;
    std::string backup;  // "record", "none" or the error's message
    std::string checklist;
  };
  const std::string no_backup = "无法读取恢复记录，已停止修改";
  const std::string no_checklist = "无法读取后台设置恢复记录";
  const Case cases[] = {
      {"pipe", [](auto& path, auto&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, no_backup, no_checklist},
      {"link to /dev/zero", [](auto& path, auto&) { fs::create_symlink("/dev/zero", path); }, no_backup,
       no_checklist},
      {"directory", [](auto& path, auto&) { fs::create_directory(path); }, no_backup, no_checklist},
      {"link to nothing", [&](auto& path, auto&) { fs::create_symlink(dir.path() / "gone", path); }, "none",
       "none"},
      {"just above the bound", [&](auto& path, auto& text) { padded(path, text, bound + 1); }, no_backup,
       no_checklist},
      {"sparse 2 GiB",
       [](auto& path, auto& text) {
         put_file(path, text);
         fs::resize_file(path, std::uintmax_t{2} << 30);
       },
       no_backup, no_checklist},
      {"at the bound", [&](auto& path, auto& text) { padded(path, text, bound); }, "record", "record"},
  };
  for (const auto& c : cases) {
    fs::remove_all(runtime.backups);
    fs::create_directories(runtime.backups);
    c.make(backup, backup_text);
    c.make(checklist, checklist_text);
    EXPECT_EQ(outcome(read_backup(runtime, identity)), c.backup) << c.name;
    EXPECT_EQ(outcome(setup::read_record(runtime, inspection, "background")), c.checklist) << c.name;
  }
}

}  // namespace
}  // namespace device
