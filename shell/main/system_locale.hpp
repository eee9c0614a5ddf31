#pragma once
// The user's preferred locale as a BCP 47-style tag, from the environment.
#include <functional>
#include <optional>
#include <string>

namespace shell {

// Looks one environment variable up; nullptr when unset.
using Environment = std::function<const char*(const char* name)>;

// LANGUAGE (each entry in turn), then LC_ALL, LC_MESSAGES, LANG; "zh_CN.UTF-8"
// gives "zh-CN". None when no variable holds a usable value.
std::optional<std::string> system_locale(const Environment& environment);
std::optional<std::string> system_locale();

}  // namespace shell
