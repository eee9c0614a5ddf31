#include "device/restore/backup.hpp"
#include "device/setup/record.hpp"

namespace device::setup {
namespace {

using diagnostics::AppError;

// Created as new, or in place of what an earlier failed save left behind:
// nothing reads a pending file, so it holds nothing worth keeping.
int open_pending(const std::filesystem::path& pending, Disk& disk) {
  const int fd = disk.create_new(pending);
  if (fd >= 0 || !disk.exists(pending) || !disk.remove(pending)) return fd;
  return disk.create_new(pending);
}

// The steps after the pending file is open; on failure it stays as written.
diagnostics::Result<void> fill_pending(const Record& record, const std::filesystem::path& pending,
                                       const std::filesystem::path& file, int fd, Disk& disk) {
  const auto fail = [&](std::string_view message) {
    disk.close(fd);
    return std::unexpected(AppError::from(message));
  };
  auto text = write_record_text(record);
  if (!text) return fail("无法编码恢复记录");
  if (!disk.write_all(fd, *text) || !disk.sync(fd)) return fail("无法保存后台设置原值");
  // The original values are written once; whatever is on disk already is
  // someone's only way back. A link to nothing is no one's: the rename
  // replaces it.
  if (disk.resolves(file)) return fail("恢复记录已存在，请重新检测");
  disk.close(fd);
  // The directory entry is made durable too, before the phone is touched.
  if (!disk.rename(pending, file) || !disk.sync_directory(file.parent_path())) {
    return std::unexpected(AppError::from("无法完成后台设置原值备份"));
  }
  return {};
}

}  // namespace

diagnostics::Result<void> save_record(const Runtime& runtime, const Inspection& inspection, std::string_view item,
                                      const Record& record, Disk& disk) {
  if (!disk.create_directories(runtime.backups)) return std::unexpected(AppError::from("无法创建后台设置恢复目录"));
  const auto file = path(runtime, inspection.identity, item);
  const auto pending = pending_path(file);
  const int fd = open_pending(pending, disk);
  if (fd < 0) return std::unexpected(AppError::from("无法保存后台设置原值"));
  return fill_pending(record, pending, file, fd, disk);
}

}  // namespace device::setup
