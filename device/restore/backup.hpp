#pragma once
// The restore record of the phantom-process setting: one small JSON file per
// phone, the user's only way back to the value the phone had before.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "device/restore/disk.hpp"
#include "device/runtime.hpp"
#include "shell/diagnostics/app_error.hpp"

namespace device {

struct Backup {
  std::string identity;
  std::string fingerprint;
  std::uint32_t sdk = 0;
  std::string strategy;
  std::string original;  // the value before the change; "null" when it was not set
  std::string target;

  bool operator==(const Backup&) const = default;
};

// backups/<identity as lower-case hex>.json; touches no file.
std::filesystem::path backup_path(const Runtime& runtime, std::string_view identity);

// The same name with "pending" as its extension.
std::filesystem::path pending_path(const std::filesystem::path& record);

// Compact object, keys in declaration order, no line break at the end.
// Fails when a text is not valid UTF-8.
std::expected<std::string, std::string> write_backup(const Backup& backup);

// The whole text is one object (all six keys, others ignored) or an array of six.
std::expected<Backup, std::string> read_backup_text(std::string_view text);

// No file: no record. Any other trouble is an error.
diagnostics::Result<std::optional<Backup>> read_backup(const Runtime& runtime, std::string_view identity);

// Written once as a new pending file, flushed and moved into place; a
// pending file that this save did not create is never touched.
diagnostics::Result<void> save_backup(const Runtime& runtime, const Backup& backup, Disk& disk = local_disk());

}  // namespace device
