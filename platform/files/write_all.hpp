#pragma once
// A write may take only part of what it is given, or be interrupted by a
// signal; a file that is to hold the whole buffer needs the rest written too.
#include <expected>
#include <string_view>

namespace platform::files {

// Writes every byte of `bytes` to `fd`, going on after short and interrupted
// writes; otherwise the errno of the write that failed (ENOSPC when one took
// nothing). What was written before the failure stays written.
std::expected<void, int> write_all(int fd, std::string_view bytes);

}  // namespace platform::files
