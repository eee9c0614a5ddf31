/*
 * Rates a phone's restore record against a fresh inspection: no record or an unreadable one first,
 * then any change of phone, build, sdk, strategy or target, then whether the live value is one
 * this program left.
 */
#include "device/restore/restore_state.hpp"

#include "device/restore/backup.hpp"
#include "device/restore/disk.hpp"

namespace device {

std::string restore_state(const Runtime& runtime, const Inspection& inspection) {
  const auto record = read_backup(runtime, inspection.identity);
  if (!record) return "unreadable";
  if (!*record) {
    // With no record, a leftover pending file means an earlier save was interrupted.
    return local_disk().exists(pending_path(backup_path(runtime, inspection.identity))) ? "incomplete" : "none";
  }
  const Backup& backup = **record;
  if (backup.identity != inspection.identity || backup.fingerprint != inspection.fingerprint ||
      backup.sdk != inspection.sdk || backup.strategy != inspection.strategy || backup.target != inspection.target) {
    return "system_changed";
  }
  if (inspection.value == backup.original || inspection.value == backup.target) return "available";
  return "external_change";
}

}  // namespace device
