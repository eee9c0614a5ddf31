#pragma once
// Which way of changing the phantom-process setting fits an API level, and
// which values that way may hold.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/adb/adb.hpp"
#include "shell/diagnostics/app_error.hpp"

namespace device {

struct Strategy {
  std::string_view name;    // "limit", "monitor" or "unsupported"
  std::string_view target;  // what an apply writes; empty for "unsupported"
};

// 31 limits phantom processes through device_config; 32 to 36 switch the
// monitor off in the global settings; every other level is left alone.
Strategy strategy_for(std::uint32_t sdk);

// The shell command that reads the setting (empty for "unsupported").
Args read_command(std::string_view strategy);

// The shell command that writes `value`; "null" deletes the setting.
Args write_command(std::string_view strategy, std::string_view value);

// Unsigned 32-bit decimal: an optional "+", then at least one digit 0-9, no overflow.
std::optional<std::uint32_t> read_decimal_u32(std::string_view text);

// Whether `value` is one the strategy may hold or write.
diagnostics::Result<void> validate_value(std::string_view strategy, std::string_view value);

}  // namespace device
