#pragma once
// Applying and restoring the phantom-process setting of one phone.
#include <string_view>

#include "device/restore/disk.hpp"
#include "device/inspect/inspection.hpp"

namespace device {

// Apply (restore false) saves the old value before it writes the target;
// restore writes the saved value back and then deletes the record. Both act
// only while the phone still matches `expected`, and both confirm the result
// with a fresh inspection, which is the answer. `disk` carries the record's
// writes (the save and the delete after a restore).
diagnostics::Result<Inspection> change_setting(Runtime& runtime, const Inspection& expected, bool restore,
                                               Disk& disk = local_disk());

// Validates `value` for the inspection's strategy and writes it with one adb
// call; "null" deletes the setting. Success is judged by the caller's read-back.
diagnostics::Result<void> write_value(const Runtime& runtime, const Inspection& inspection, std::string_view value);

}  // namespace device
