#include "device/restore/archive.hpp"

#include <cerrno>
#include <string>

#include "device/restore/backup.hpp"

namespace device {

namespace {

using diagnostics::AppError;

std::unexpected<AppError> fail(std::string_view message) { return std::unexpected(AppError::from(message)); }

enum class CopyFailure { read, write };

// In pieces of a fixed size, so that a record of any size can be archived
// and a huge one costs no more memory than a small one.
std::expected<void, CopyFailure> copy_flushed(int from, int to, Disk& disk) {
  char buffer[65536];
  for (;;) {
    auto n = disk.read_some(from, buffer);
    if (!n) return std::unexpected(CopyFailure::read);
    if (*n == 0) break;
    if (!disk.write_all(to, std::string_view(buffer, *n))) return std::unexpected(CopyFailure::write);
  }
  if (!disk.sync(to)) return std::unexpected(CopyFailure::write);
  return {};
}

// Copy as a new file named by the moment, flush, then delete the original:
// at every instant at least one complete copy exists.
diagnostics::Result<void> archive_file(const std::filesystem::path& source, const std::filesystem::path& archive,
                                       Disk& disk) {
  const auto destination = archive / (std::to_string(disk.now_ns()) + "-" + source.filename().string());
  auto from = disk.open_to_read(source);
  if (!from && (from.error() == ENOENT || from.error() == ELOOP || from.error() == EINVAL)) {
    // A link to nothing or to itself, a pipe or a device holds no record to
    // keep, but would stand in the way of every later archive and record.
    if (!disk.remove(source)) return fail("已归档，但无法清理原恢复记录");
    return {};
  }
  if (!from) return fail("无法读取恢复记录进行归档");
  const int to = disk.create_new(destination);
  if (to < 0) {
    disk.close(*from);
    return fail("无法归档恢复记录");
  }
  auto copied = copy_flushed(*from, to, disk);
  disk.close(to);
  disk.close(*from);
  if (!copied && copied.error() == CopyFailure::read) {
    // A copy cut short by its source holds no whole record, and the record
    // stays where it is; one cut short by the archive's disk is kept.
    disk.remove(destination);
    return fail("无法读取恢复记录进行归档");
  }
  if (!copied) return fail("无法保存恢复记录归档");
  if (!disk.sync_directory(archive)) return fail("无法保存恢复记录归档");
  if (!disk.remove(source)) return fail("已归档，但无法清理原恢复记录");
  return {};
}

bool same_phone_and_record(const Inspection& current, const Inspection& expected) {
  return current.identity == expected.identity && current.fingerprint == expected.fingerprint &&
         current.value == expected.value && current.backup_status == expected.backup_status;
}

}  // namespace

diagnostics::Result<Inspection> archive_backup(Runtime& runtime, const Inspection& expected, Disk& disk) {
  auto current = inspect(runtime, expected.serial);
  if (!current) return current;
  if (!same_phone_and_record(*current, expected)) return fail("设备或记录已变化，请重新检查");
  if (current->backup_status == "available" || current->backup_status == "none") {
    return fail("当前恢复记录不需要归档");
  }
  const auto archive = runtime.backups / "archive";
  if (!disk.create_directories(archive)) return fail("无法创建恢复记录归档目录");
  const auto record = backup_path(runtime, current->identity);
  for (const auto& source : {record, pending_path(record)}) {
    if (!disk.exists(source)) continue;
    if (auto moved = archive_file(source, archive, disk); !moved) return std::unexpected(moved.error());
  }
  return inspect(runtime, current->serial);
}

}  // namespace device
