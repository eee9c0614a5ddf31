#pragma once
// Where the shell keeps things on disk.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The XDG data directory joined with the application identifier.
std::filesystem::path data_dir_for(std::string_view identifier);

// The XDG cache directory joined with the application identifier.
std::filesystem::path cache_dir_for(std::string_view identifier);

// The running program file.
std::expected<std::filesystem::path, std::string> program_file();

}  // namespace platform
