#pragma once
// The page's device command: runs one request and logs it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "device/request.hpp"
#include "device/runtime.hpp"
#include "shell/diagnostics/app_error.hpp"

namespace shell {

// The operation word the request is logged under; none for "connection_status".
std::optional<std::string_view> operation_word(const device::Request& request);

// Whole milliseconds, truncated.
std::uint64_t whole_milliseconds(std::chrono::nanoseconds elapsed);

// The record of one finished request, and a second one for a pairing whose
// connection attempt failed.
void record_request(diagnostics::Diagnostics& log, std::string_view operation,
                    const diagnostics::Result<nlohmann::json>& answer, std::uint64_t duration_ms);

// Runs the request and records it, after the work has released the lock and
// before answering; "connection_status" is neither timed nor recorded.
diagnostics::Result<nlohmann::json> device_action(device::Runtime& runtime, const device::Request& request);

}  // namespace shell
