#pragma once
// The delivery task: one POST per event, in queue order, never retried.
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/http/client.hpp"
#include "telemetry/analytics/day_cell.hpp"
#include "telemetry/analytics/queue.hpp"

namespace analytics {

struct Delivery {
  std::string collect_address;  // holds the API secret: never written anywhere
  platform::http::Client client;
  std::shared_ptr<EventQueue> receiver;
  std::string client_id;
  std::uint64_t session_id = 0;
  std::shared_ptr<DayCell> last_daily_active;
};

// Runs until the queue is closed and empty; reports each delivery with one
// line on standard error.
void delivery_task(Delivery delivery);

// After a failed delivery of the daily-active event, forgets its day so a
// later "app_active" queues it again.
void finish_delivery(DayCell& last_daily_active, const nlohmann::json& event, bool delivered);

}  // namespace analytics
