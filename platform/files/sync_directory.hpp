#pragma once
// A rename or a new name is only durable once the directory holding it is
// flushed: without this a power cut can undo a move that already returned.
#include <filesystem>

namespace platform::files {

// Whether the directory's entries reached the disk.
bool sync_directory(const std::filesystem::path& dir);

}  // namespace platform::files
