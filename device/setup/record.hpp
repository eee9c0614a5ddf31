#pragma once
// The companion-app restore record: the values of one item's keys before its
// first apply, one file per phone and item, written once and never deleted.
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "device/restore/disk.hpp"
#include "device/inspect/inspection.hpp"
#include "device/runtime.hpp"
#include "shell/diagnostics/app_error.hpp"

namespace device::setup {

struct Record {
  std::string identity;
  std::string fingerprint;
  std::map<std::string, std::string> original;  // key → value before the first apply

  bool operator==(const Record&) const = default;
};

// The phone's phantom-process record name with "json" replaced by
// "<item>.setup.json"; touches no file.
std::filesystem::path path(const Runtime& runtime, std::string_view identity, std::string_view item);

// Compact object, keys identity, fingerprint, original; no line break at the end.
std::expected<std::string, std::string> write_record_text(const Record& record);

// One object (the three keys in any order, others ignored) or an array of three.
std::expected<Record, std::string> read_record_text(std::string_view text);

// No file (a link to nothing included): no record. A record must fit the
// inspection's phone and build and hold only valid values.
diagnostics::Result<std::optional<Record>> read_record(const Runtime& runtime, const Inspection& inspection,
                                                       std::string_view item, Disk& disk = local_disk());

// Through a pending file that is created or emptied, flushed and moved into
// place; an existing record is never replaced. After a failure the pending
// file stays for the next save to overwrite.
diagnostics::Result<void> save_record(const Runtime& runtime, const Inspection& inspection, std::string_view item,
                                      const Record& record, Disk& disk = local_disk());

}  // namespace device::setup
