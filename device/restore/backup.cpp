/*
 * Keeps one restore record per phone identity. backup_path names the file, write_backup and
 * read_backup_text convert a Backup to compact JSON and back, and read_backup loads it, treating a
 * missing file as no record. save_backup creates a new pending file, and fill_pending writes and
 * flushes it, renames it over the record and syncs the directory; on failure save_backup removes
 * the pending file it created.
 */
#include "device/restore/backup.hpp"

#include <cerrno>

#include "platform/json/strict.hpp"

namespace device {

namespace pj = platform::json;
using diagnostics::AppError;

std::filesystem::path backup_path(const Runtime& runtime, std::string_view identity) {
  // Each byte becomes two lower-case hex digits, high nibble first: "AB1" is 0x41 0x42 0x31,
  // giving "414231.json"; bytes are read unsigned so 0xff yields "ff", never a negative index.
  static constexpr char digits[] = "0123456789abcdef";
  std::string name;
  name.reserve(identity.size() * 2 + 5);
  for (unsigned char byte : identity) {
    name += digits[byte >> 4];
    name += digits[byte & 0xF];
  }
  return runtime.backups / (name + ".json");
}

std::filesystem::path pending_path(const std::filesystem::path& record) {
  // Copies first because replace_extension changes the path in place: "414231.json" becomes
  // "414231.pending".
  return std::filesystem::path(record).replace_extension("pending");
}

std::expected<std::string, std::string> write_backup(const Backup& backup) {
  // ordered_json keeps insertion order, which fixes the key order of the text.
  nlohmann::ordered_json out;
  out["identity"] = backup.identity;
  out["fingerprint"] = backup.fingerprint;
  out["sdk"] = backup.sdk;
  out["strategy"] = backup.strategy;
  out["original"] = backup.original;
  out["target"] = backup.target;
  try {
    // dump throws on a string that is not valid UTF-8; its message becomes the error.
    return out.dump();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

std::expected<Backup, std::string> read_backup_text(std::string_view text) {
  auto value = pj::parse_strict(text);
  if (!value) return std::unexpected(value.error());
  static const pj::Shape shape{
      "Backup", {{"identity"}, {"fingerprint"}, {"sdk"}, {"strategy"}, {"original"}, {"target"}}};
  auto fields = pj::read_struct(*value, shape);
  if (!fields) return std::unexpected(fields.error());
  const auto& f = *fields;
  auto identity = pj::read_string(*f[0], "identity");
  auto fingerprint = pj::read_string(*f[1], "fingerprint");
  auto sdk = pj::read_u32(*f[2], "sdk");
  auto strategy = pj::read_string(*f[3], "strategy");
  auto original = pj::read_string(*f[4], "original");
  auto target = pj::read_string(*f[5], "target");
  // All strings are checked before sdk, so the first bad string is the error reported.
  for (const auto* error : {&identity, &fingerprint, &strategy, &original, &target}) {
    if (!*error) return std::unexpected(error->error());
  }
  if (!sdk) return std::unexpected(sdk.error());
  return Backup{std::move(*identity), std::move(*fingerprint), *sdk,
                std::move(*strategy), std::move(*original),    std::move(*target)};
}

diagnostics::Result<std::optional<Backup>> read_backup(const Runtime& runtime, std::string_view identity) {
  auto text = local_disk().read_file(backup_path(runtime, identity));
  // Only ENOENT means no record; any other failure, such as a directory at the record name or a
  // file where the backups directory belongs, stops the change.
  if (!text && text.error() == ENOENT) return std::optional<Backup>{};
  if (!text) return std::unexpected(AppError::from("无法读取恢复记录，已停止修改"));
  auto backup = read_backup_text(*text);
  if (!backup) return std::unexpected(AppError::from("恢复记录无法读取，已停止修改"));
  return std::optional<Backup>(std::move(*backup));
}

namespace {

// Steps after the pending file exists; any failure leaves it for the caller to remove.
diagnostics::Result<void> fill_pending(const Backup& backup, const std::filesystem::path& pending,
                                       const std::filesystem::path& record, int fd, Disk& disk) {
  // Closes the descriptor before failing; used only while it is open, since the later failures
  // return without it.
  const auto fail = [&](std::string_view message) {
    disk.close(fd);
    return std::unexpected(AppError::from(message));
  };
  auto text = write_backup(backup);
  if (!text) return fail("恢复记录编码失败");
  // Flushed before the rename so the record name never points at unwritten content.
  if (!disk.write_all(fd, *text) || !disk.sync(fd)) return fail("保存恢复记录失败");
  disk.close(fd);
  // The directory is synced too: a record whose rename is lost in a power cut
  // would leave a changed phone without its way back.
  if (!disk.rename(pending, record) || !disk.sync_directory(record.parent_path())) {
    return std::unexpected(AppError::from("保存恢复记录失败"));
  }
  return {};
}

}  // namespace

diagnostics::Result<void> save_backup(const Runtime& runtime, const Backup& backup, Disk& disk) {
  if (!disk.create_directories(runtime.backups)) return std::unexpected(AppError::from("无法建立恢复记录目录"));
  const auto record = backup_path(runtime, backup.identity);
  const auto pending = pending_path(record);
  // create_new refuses an existing name, so a pending file left by another save or a crash blocks
  // this save instead of being overwritten.
  const int fd = disk.create_new(pending);
  if (fd < 0) return std::unexpected(AppError::from("无法创建恢复记录；请检查目录权限或上次未完成的操作"));
  auto saved = fill_pending(backup, pending, record, fd, disk);
  if (!saved) disk.remove(pending);  // ours alone: it was created as a new file above
  return saved;
}

}  // namespace device
