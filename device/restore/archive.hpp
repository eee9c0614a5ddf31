#pragma once
// Moving a restore record that no longer fits its phone out of the way, so
// that the next change can start a new one. Nothing archived is ever
// overwritten or read again by the program.
#include "device/restore/disk.hpp"
#include "device/inspect/inspection.hpp"

namespace device {

// The request "archive_backup": only when the record is in conflict with the
// phone and both still look as in `expected`; answers a fresh inspection.
diagnostics::Result<Inspection> archive_backup(Runtime& runtime, const Inspection& expected,
                                               Disk& disk = local_disk());

}  // namespace device
