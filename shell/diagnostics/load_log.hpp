#pragma once
// What a start of the program finds in the diagnostics log file.
#include <cstddef>
#include <deque>
#include <filesystem>

#include "shell/diagnostics/record.hpp"

namespace diagnostics {

// The newest records that a log holds in memory.
inline constexpr std::size_t kept_records = 500;

struct LoadedLog {
  std::deque<Record> records;     // the newest valid records, in file order
  bool ends_inside_line = false;  // the file's last byte is no line feed
};

// Reads the file once, a piece at a time, so that memory holds the records
// kept and one line, whatever the file's size. A file that cannot be read,
// or that is not UTF-8 as a whole, holds no records.
LoadedLog load_log(const std::filesystem::path& path);

}  // namespace diagnostics
