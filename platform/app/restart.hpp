#pragma once
// Starting the program file again in place of this process.
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Replaces the process with `program` and `args`; returns only when that fails.
void restart(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace platform
