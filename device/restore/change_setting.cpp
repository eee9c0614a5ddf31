/*
 * Applies or restores one phone's phantom-process setting. change_setting inspects the phone again
 * and compares it with the caller's `expected` inspection, then runs the gates and loads the saved
 * record. A restore takes the record's original value. An apply first makes sure the current value
 * is saved, then takes the target. After one write through write_value, a second inspection must
 * show the same identity and fingerprint and the written value. Only after that check does a
 * restore delete the record.
 */
#include "device/restore/change_setting.hpp"

#include <string>

#include "device/adb/adb.hpp"
#include "device/restore/backup.hpp"

namespace device {

namespace {

using diagnostics::AppError;

// Builds the error from the message alone, so AppError::from picks the code and stage; the tests
// show this gives, for example, stage "validation".
std::unexpected<AppError> fail(std::string_view message) { return std::unexpected(AppError::from(message)); }

// Capability and backup status are not compared here; check_gates tests those on the current
// inspection only.
bool same_phone_and_setting(const Inspection& current, const Inspection& expected) {
  return current.identity == expected.identity && current.fingerprint == expected.fingerprint &&
         current.value == expected.value && current.strategy == expected.strategy;
}

// Compares only the system description; the original and target values are checked by each caller.
bool same_system(const Backup& record, const Inspection& current) {
  return record.identity == current.identity && record.fingerprint == current.fingerprint &&
         record.sdk == current.sdk && record.strategy == current.strategy;
}

// The value a restore writes back.
diagnostics::Result<std::string> restore_value(const std::optional<Backup>& record, const Inspection& current) {
  if (!record) return fail("此电脑没有该设备的恢复记录");
  // The phone may hold the target (applied) or the original (a restore that wrote but could not
  // delete the record). For a record with original "true" and target "false", a phone at "true" or
  // "false" passes, while "null" fails.
  if (!same_system(*record, current) || (current.value != record->target && current.value != record->original)) {
    return fail("系统或配置已在外部更改，已停止恢复，请人工核对");
  }
  return record->original;
}

// The old value is on disk before the phone is touched; a record that an
// interrupted apply left behind is reused only when it says exactly that.
diagnostics::Result<void> keep_original(const Runtime& runtime, const std::optional<Backup>& record,
                                        const Inspection& current, Disk& disk) {
  // A first apply stores the current value as the original; if save_backup fails, the error
  // returns before anything is written to the phone.
  if (!record) {
    return save_backup(runtime, Backup{current.identity, current.fingerprint, current.sdk, current.strategy,
                                       current.value, current.target},
                       disk);
  }
  // Reuses a record only when it matches this system and holds exactly this original and target.
  // For a record "true" to "false" and a phone at "true", the record is kept as it is and is not
  // rewritten.
  if (!same_system(*record, current) || record->original != current.value || record->target != current.target) {
    return fail("已有不同的恢复记录，已停止修改，请先核对记录");
  }
  return {};
}

// The order of the checks sets which error wins. A stale `expected` fails first, then an
// unsupported strategy, then the capability check, which applies to apply only. Any backup status
// other than "available" or "none" blocks both apply and restore.
diagnostics::Result<void> check_gates(const Inspection& current, const Inspection& expected, bool restore) {
  if (!same_phone_and_setting(current, expected)) return fail("设备或设置已变化，请重新检查后再操作");
  if (current.strategy == "unsupported") return fail("此系统尚未适配，不执行修改");
  if (!restore && current.capability != "framework_detected") {
    return std::unexpected(
        AppError("unknown_runtime", "runtime_probe", "未检测到系统幻影进程管理能力，已停止修改", false));
  }
  if (current.backup_status != "available" && current.backup_status != "none") {
    return std::unexpected(
        AppError("backup_conflict", "backup", "恢复记录与当前系统不一致，请先归档旧记录并重新检查", false));
  }
  return {};
}

}  // namespace

diagnostics::Result<Inspection> change_setting(Runtime& runtime, const Inspection& expected, bool restore,
                                               Disk& disk) {
  // The phone is read again rather than trusting `expected`, so a change since that inspection is
  // caught by the gates.
  auto current = inspect(runtime, expected.serial);
  if (!current) return current;
  if (auto gates = check_gates(*current, expected, restore); !gates) return std::unexpected(gates.error());
  // An unreadable record is an error; a missing record gives an empty optional.
  auto record = read_backup(runtime, current->identity);
  if (!record) return std::unexpected(record.error());

  std::string value;
  if (restore) {
    auto original = restore_value(*record, *current);
    if (!original) return std::unexpected(original.error());
    value = std::move(*original);
  } else {
    // An apply at the target returns at once: nothing is saved, written or read back, and an
    // existing record stays, so a restore is still possible.
    if (current->value == current->target) return current;
    // The save comes before the write; when it fails, the phone is never touched.
    if (auto kept = keep_original(runtime, *record, *current, disk); !kept) return std::unexpected(kept.error());
    value = current->target;
  }

  // A failed write leaves the saved record in place, so repeating the apply reuses it through
  // keep_original.
  if (auto written = write_value(runtime, *current, value); !written) return std::unexpected(written.error());
  auto fresh = inspect(runtime, current->serial);
  if (!fresh) return fresh;
  // A mismatch keeps the record; for a restore of "null", the fresh value must read "null".
  if (fresh->identity != current->identity || fresh->fingerprint != current->fingerprint || fresh->value != value) {
    return std::unexpected(AppError("readback_mismatch", "readback",
                                    "未能确认配置写入，恢复记录已保留。请重新连接并检查，勿视为成功", true));
  }
  if (restore) {
    // The record is deleted only after the read-back confirms the value. If deletion fails, the
    // phone already holds the original, so restore_value accepts a repeated restore.
    if (!disk.remove(backup_path(runtime, current->identity))) {
      return fail("已恢复配置，但本地恢复记录清理失败");
    }
    // `fresh` was inspected before the delete and still reports the record, so these fields are
    // set by hand.
    fresh->can_restore = false;
    fresh->backup_status = "none";
  }
  return fresh;
}

// Validation comes first, so a value the strategy rejects never reaches the shell; a shell failure
// is passed on unchanged.
diagnostics::Result<void> write_value(const Runtime& runtime, const Inspection& inspection, std::string_view value) {
  if (auto valid = validate_value(inspection.strategy, value); !valid) return valid;
  auto written = shell(runtime, inspection.serial, write_command(inspection.strategy, value));
  if (!written) return std::unexpected(written.error());
  return {};
}

}  // namespace device
