#pragma once
// What the local restore record says about a phone, as the inspection
// reports it in `backup_status`.
#include <string>

#include "device/inspect/inspection.hpp"

namespace device {

// "none", "incomplete", "unreadable", "system_changed", "external_change" or
// "available", for an inspection whose phone fields and value are filled in.
// Trouble reading the record shows as "unreadable", never as a failure.
std::string restore_state(const Runtime& runtime, const Inspection& inspection);

}  // namespace device
