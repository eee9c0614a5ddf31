#pragma once
// Applying or restoring one checklist item; the answer is a fresh checklist.
#include <string_view>

#include "device/restore/disk.hpp"
#include "device/inspect/inspection.hpp"
#include "device/runtime.hpp"
#include "device/setup/setup.hpp"

namespace device::setup {

// "system" is the phantom-process setting change. "battery" and "background"
// save their keys' values before the first apply, then write key by key, each
// write guarded by a fresh identity check and a fresh read and confirmed by a
// read-back. `disk` carries the restore records' writes.
diagnostics::Result<Setup> change_item(Runtime& runtime, const Inspection& expected, std::string_view item,
                                       bool restore, Disk& disk = local_disk());

// One validated write of a companion key.
diagnostics::Result<void> write(const Runtime& runtime, std::string_view serial, std::string_view key,
                                std::string_view value);

}  // namespace device::setup
