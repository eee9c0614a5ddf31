#pragma once
// The companion keys of each checklist item and the values they may hold.
#include <string>
#include <string_view>
#include <vector>

#include "shell/diagnostics/app_error.hpp"

namespace device::setup {

// "battery" → ["battery"]; "background" → the two app-op keys; else "未知的设置项".
diagnostics::Result<std::vector<std::string>> keys(std::string_view id);

// The value an apply writes and that counts as done: "true" or "allow".
std::string_view applied_value(std::string_view key);

// Whether `value` is one the key may hold; else "后台设置恢复值不合法，已停止操作".
diagnostics::Result<void> validate(std::string_view key, std::string_view value);

}  // namespace device::setup
