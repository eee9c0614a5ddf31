/*
 * Maps an API level to a strategy and builds the shell commands that read and write that
 * strategy's phantom-process setting. It also checks the values read from the phone or about to be
 * written to it. write_command sends every strategy other than "monitor" to the device_config
 * limit command, so it is meant for "limit" and "monitor" only.
 */
#include "device/inspect/strategy.hpp"

#include <limits>

namespace device {

namespace {

constexpr std::string_view limit_namespace = "activity_manager";
constexpr std::string_view limit_key = "max_phantom_processes";
constexpr std::string_view monitor_key = "settings_enable_monitor_phantom_procs";

}  // namespace

Strategy strategy_for(std::uint32_t sdk) {
  // At 31 the limit is raised to 2147483647, the largest signed 32-bit value.
  if (sdk == 31) return {"limit", "2147483647"};
  if (sdk >= 32 && sdk <= 36) return {"monitor", "false"};
  return {"unsupported", ""};
}

Args read_command(std::string_view strategy) {
  if (strategy == "limit") return {"device_config", "get", std::string(limit_namespace), std::string(limit_key)};
  if (strategy == "monitor") return {"settings", "get", "global", std::string(monitor_key)};
  return {};
}

Args write_command(std::string_view strategy, std::string_view value) {
  // "null" is what the phone prints for an unset key, so writing it back means deleting the key.
  const bool remove = value == "null";
  Args args;
  if (strategy == "monitor") {
    args = {"settings", remove ? "delete" : "put", "global", std::string(monitor_key)};
  } else {
    args = {"device_config", remove ? "delete" : "put", std::string(limit_namespace), std::string(limit_key)};
  }
  if (!remove) args.emplace_back(value);
  return args;
}

// Digits are summed in 64 bits and the bound is checked after each digit, so the value cannot
// wrap. "4294967296" fails on its last digit.
std::optional<std::uint32_t> read_decimal_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    if (number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(number);
}

diagnostics::Result<void> validate_value(std::string_view strategy, std::string_view value) {
  // "null" is valid under every strategy, including unsupported. Otherwise limit accepts 0 to
  // 2147483647 and monitor accepts exactly "true" or "false".
  bool valid = value == "null";
  if (!valid && strategy == "limit") {
    const auto number = read_decimal_u32(value);
    valid = number && *number <= 2147483647u;
  } else if (!valid && strategy == "monitor") {
    valid = value == "true" || value == "false";
  }
  if (valid) return {};
  // The tests expect this message to map to code state_conflict at stage validation.
  return std::unexpected(diagnostics::AppError::from("系统返回了未知配置，已停止修改"));
}

}  // namespace device
