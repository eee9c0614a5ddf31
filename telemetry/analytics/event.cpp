/*
 * Turns a diagnostics record into a JSON event value, turns that event into a collect request
 * body, and derives the client id from the installation UUID. payload writes exactly the keys
 * request_body later reads back with at(), so an event missing one throws there and the delivery
 * task drops it.
 */
#include "telemetry/analytics/event.hpp"

#include <limits>

namespace analytics {
namespace {

std::uint64_t half(const platform::uuid::Uuid& uuid, std::size_t first) {
  std::uint64_t value = 0;
  // Bytes are shifted in most significant first: bytes 00 to 07 give 0x0001020304050607, which is
  // 283686952306183.
  for (std::size_t i = first; i < first + 8; ++i) value = value << 8 | uuid.bytes[i];
  return value;
}

std::uint64_t micros(std::uint64_t seconds) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Times above max / 1,000,000 seconds would wrap when multiplied, so they saturate at the
  // maximum instead.
  return seconds > max / 1'000'000 ? max : seconds * 1'000'000;
}

}  // namespace

nlohmann::json payload(const diagnostics::Record& record, std::string_view name) {
  return nlohmann::json{
      {"code", record.code},           {"duration_ms", record.duration_ms},
      {"name", name},                  {"operation", record.operation},
      {"result", record.result},       {"stage", record.stage},
      {"timestamp_micros", micros(record.time)},
  };
}

std::string ga_id(const platform::uuid::Uuid& uuid) {
  // Halves are bytes 0 to 7 and 8 to 15 printed in decimal without padding; an all-FF UUID gives
  // 18446744073709551615 twice.
  return std::to_string(half(uuid, 0)) + "." + std::to_string(half(uuid, 8));
}

nlohmann::json request_body(const nlohmann::json& event, std::string_view client_id, std::uint64_t session_id) {
  // The platform fields and engagement_time_msec are constants here; only the event's values and
  // the session id vary between requests.
  nlohmann::json params{
      {"app_id", "ombrix-assistant"},
      {"app_version", OMBRIX_VERSION},
      {"arch", "x86_64"},
      {"duration_ms", event.at("duration_ms")},
      {"engagement_time_msec", 1},
      {"error_code", event.at("code")},
      {"operation", event.at("operation")},
      {"os", "linux"},
      {"result", event.at("result")},
      {"session_id", session_id},
      {"stage", event.at("stage")},
  };
  return nlohmann::json{
      {"client_id", client_id},
      {"events", nlohmann::json::array({{{"name", event.at("name")}, {"params", std::move(params)}}})},
      {"timestamp_micros", event.at("timestamp_micros")},
  };
}

}  // namespace analytics
