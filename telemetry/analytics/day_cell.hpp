#pragma once
// The UTC+8 day for which "assistant_daily_active" was last queued, shared
// by the producers and the delivery task.
#include <cstdint>
#include <mutex>
#include <optional>

namespace analytics {

class DayCell {
 public:
  // Runs `change` on the day under the mutex. Once a change has failed
  // half-way the cell is marked failed for good and nothing runs any more.
  template <class Change>
  void with(Change&& change) {
    std::lock_guard lock(mutex_);
    if (failed_) return;
    try {
      change(day_);
    } catch (...) {
      failed_ = true;
    }
  }

 private:
  std::mutex mutex_;
  bool failed_ = false;
  std::optional<std::uint64_t> day_;
};

// The calendar day in UTC+8 of a time in seconds since the epoch.
constexpr std::uint64_t utc8_day(std::uint64_t seconds) { return (seconds + 28800) / 86400; }

}  // namespace analytics
