/*
 * Maps checklist item ids to the companion keys they touch, gives the value an apply writes for
 * each key, and checks a value against the set its key may hold. phone_output passes every mode it
 * reads through validate, and a saved original with a value outside its set, such as "maybe",
 * fails the same check.
 */
#include "device/setup/keys.hpp"

#include <algorithm>
#include <array>

namespace device::setup {

using diagnostics::AppError;

diagnostics::Result<std::vector<std::string>> keys(std::string_view id) {
  if (id == "battery") return std::vector<std::string>{"battery"};
  if (id == "background") return std::vector<std::string>{"RUN_IN_BACKGROUND", "RUN_ANY_IN_BACKGROUND"};
  return std::unexpected(AppError::from("未知的设置项"));
}

// Every key other than "battery" gets "allow", including unknown keys.
std::string_view applied_value(std::string_view key) { return key == "battery" ? "true" : "allow"; }

diagnostics::Result<void> validate(std::string_view key, std::string_view value) {
  static constexpr std::array<std::string_view, 2> membership{"true", "false"};
  static constexpr std::array<std::string_view, 5> modes{"deny", "allow", "ignore", "default", "foreground"};
  // Matching is exact and case-sensitive, so "TRUE" and " allow" both fail. A key that is neither
  // battery nor an app op fails for any value.
  const auto among = [&](const auto& allowed) { return std::ranges::find(allowed, value) != allowed.end(); };
  const bool app_op = key == "RUN_IN_BACKGROUND" || key == "RUN_ANY_IN_BACKGROUND";
  const bool valid = key == "battery" ? among(membership) : app_op && among(modes);
  if (!valid) return std::unexpected(AppError::from("后台设置恢复值不合法，已停止操作"));
  return {};
}

}  // namespace device::setup
