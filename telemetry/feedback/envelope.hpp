#pragma once
// The body of a feedback submission in the Sentry envelope format: a header
// line, the feedback event, and the attached log entries when there are any.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "telemetry/feedback/request.hpp"

namespace feedback {

// For a request that passed valid(); the error is a message for the user.
std::expected<std::string, std::string> envelope(const FeedbackRequest& request, std::string_view dsn,
                                                 std::string_view event_id);

// Appends the item header (with "length" added) and the payload, one line each.
std::expected<void, std::string> write_item(std::string& envelope, nlohmann::json header,
                                            std::string_view payload);

}  // namespace feedback
