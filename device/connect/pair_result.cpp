#include "device/connect/connection.hpp"

namespace device {

nlohmann::json PairResult::serialize() const {
  // The pairing has happened whatever the connection did: failing to pair is an error, not a result.
  nlohmann::json result{{"paired", true}, {"connected", connected}};
  if (connected) {
    result["candidates"] = nlohmann::json::array();
    if (serial) result["serial"] = *serial;
  } else {
    result["candidates"] = serialize_all(candidates);
    result["connection_error"] = connection_error ? diagnostics::to_json(*connection_error) : nlohmann::json(nullptr);
  }
  return result;
}

std::optional<std::string> pairing_guid(std::string_view output) {
  constexpr std::string_view marker = "[guid=";
  const auto start = output.find(marker);
  if (start == std::string_view::npos) return std::nullopt;
  const std::string_view rest = output.substr(start + marker.size());
  auto end = rest.find(']');
  if (end == std::string_view::npos) end = rest.find(marker);
  return std::string(rest.substr(0, end));
}

}  // namespace device
