#pragma once
// Usage analytics, the producing side: accepted operation records become
// events on a small bounded queue that one delivery task sends on.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "settings.hpp"
#include "shell/diagnostics/record.hpp"
#include "telemetry/analytics/day_cell.hpp"
#include "telemetry/analytics/queue.hpp"

namespace analytics {

// The collect endpoint; the program uses the built-in values.
struct Endpoint {
  std::string host = settings::analytics_host;
  std::string measurement_id = settings::analytics_measurement_id;
  std::string api_secret = settings::analytics_api_secret;
  std::chrono::milliseconds time_limit = std::chrono::seconds(5);
};

inline constexpr std::size_t queue_capacity = 64;

class Analytics {
 public:
  // None when ANALYTICS_OFF is present (even empty) or any preparation
  // fails; otherwise the delivery task is running.
  static std::optional<Analytics> start(const std::filesystem::path& data_dir, const Endpoint& endpoint = {});

  Analytics(Analytics&&) noexcept = default;
  Analytics& operator=(Analytics&&) noexcept;
  ~Analytics();  // closes the queue; the task sends what is left and ends

  // Queues the record's event without ever waiting; "app_active" becomes
  // "assistant_daily_active" at most once per UTC+8 day.
  void record(const diagnostics::Record& record);

 private:
  Analytics(std::shared_ptr<EventQueue> sender, std::shared_ptr<DayCell> last_daily_active)
      : sender_(std::move(sender)), last_daily_active_(std::move(last_daily_active)) {}

  std::shared_ptr<EventQueue> sender_;
  std::shared_ptr<DayCell> last_daily_active_;
};

}  // namespace analytics
