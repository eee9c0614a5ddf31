#pragma once
// Usage events and the Measurement Protocol request that carries one.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/uuid/uuid.hpp"
#include "shell/diagnostics/record.hpp"

namespace analytics {

// The event value: the record's words, its duration, the event name and
// the time in microseconds (saturating).
nlohmann::json payload(const diagnostics::Record& record, std::string_view name);

// The client id: the UUID's two 64-bit halves in decimal, joined by ".".
std::string ga_id(const platform::uuid::Uuid& uuid);

// The request body for one event.
nlohmann::json request_body(const nlohmann::json& event, std::string_view client_id, std::uint64_t session_id);

}  // namespace analytics
