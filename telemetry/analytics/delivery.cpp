#include "telemetry/analytics/delivery.hpp"

#include <cstdio>

#include "platform/json/strict.hpp"
#include "telemetry/analytics/event.hpp"

namespace analytics {
namespace {

// One whole line per write, so lines of other threads never cut into it.
void report(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Sends one event; true when the service took it (status 2xx).
bool deliver(const Delivery& delivery, const nlohmann::json& event) {
  const std::string name = platform::json::dump(event.at("name"));
  const std::string body = platform::json::dump(request_body(event, delivery.client_id, delivery.session_id));
  auto reply = delivery.client.post(delivery.collect_address, {{"Content-Type", "application/json"}}, body,
                                    [](const platform::http::Head&) { return false; });
  if (!reply) {
    report("analytics event=" + name + " send_failed");
    return false;
  }
  const long status = reply->head.status;
  report("analytics event=" + name + " status=" + std::to_string(status));
  return status >= 200 && status <= 299;
}

}  // namespace

void delivery_task(Delivery delivery) {
  while (auto event = delivery.receiver->receive()) {
    bool delivered = false;
    try {
      delivered = deliver(delivery, *event);
    } catch (const std::exception&) {
      // An event that cannot be written is lost like one that cannot be sent.
    }
    finish_delivery(*delivery.last_daily_active, *event, delivered);
  }
}

void finish_delivery(DayCell& last_daily_active, const nlohmann::json& event, bool delivered) {
  if (delivered) return;
  auto name = event.find("name");
  auto micros = event.find("timestamp_micros");
  if (name == event.end() || *name != "assistant_daily_active") return;
  if (micros == event.end() || !micros->is_number_unsigned()) return;
  const std::uint64_t day = utc8_day(micros->get<std::uint64_t>() / 1'000'000);
  last_daily_active.with([&](std::optional<std::uint64_t>& last) {
    if (last == day) last.reset();
  });
}

}  // namespace analytics
