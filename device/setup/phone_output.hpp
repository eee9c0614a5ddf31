#pragma once
// Reading the phone tools' output for the companion checklist; only the
// markers and word positions named here are relied on.
#include <string_view>

#include "shell/diagnostics/app_error.hpp"

namespace device::setup {

// pm path: some line begins with "package:".
bool lists_package(std::string_view output);

// dumpsys deviceidle whitelist: "true" when some line's second comma field is
// the companion package, "false" otherwise; an error without any line of three fields.
diagnostics::Result<std::string> whitelist_value(std::string_view output);

// cmd appops get PACKAGE KEY: the mode of "KEY: MODE[; ...]", or the
// "Default mode: " after "No operations.", validated for the key.
diagnostics::Result<std::string> appop_value(std::string_view output, std::string_view key);

}  // namespace device::setup
