#pragma once
// The diagnostics log: the newest 500 records in memory, every accepted
// record appended to diagnostics.jsonl in the data directory.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/diagnostics/app_error.hpp"
#include "shell/diagnostics/record.hpp"
#include "telemetry/analytics/analytics.hpp"

namespace diagnostics {

class Diagnostics {
 public:
  // Loads the newest 500 valid lines of the file; a missing or unreadable
  // file, or one that is not UTF-8 as a whole, gives an empty log.
  explicit Diagnostics(const std::filesystem::path& data_dir);

  // The single way to log an operation; never fails towards its caller.
  void record(std::string_view operation, std::string_view result,
              const std::optional<AppError>& error, std::uint64_t duration_ms);

  // Copy of the records in memory, oldest first.
  std::vector<Record> entries() const;

  const std::filesystem::path& path() const { return path_; }

  // Set once by the setup step, before the first record and before the log
  // is shared with other threads.
  void set_analytics(std::optional<analytics::Analytics> analytics) { analytics_ = std::move(analytics); }

 private:
  void store(const Record& record);
  void append_line(const Record& record);

  std::filesystem::path path_;
  std::optional<analytics::Analytics> analytics_;
  mutable std::mutex mutex_;
  std::deque<Record> records_;  // oldest first, at most 500
  bool failed_ = false;         // a store ended abnormally; memory is no longer trusted
  bool line_open_ = false;      // the file ends inside a line (a crash or a short write)
};

}  // namespace diagnostics
