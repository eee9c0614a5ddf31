#pragma once
// Sending one feedback submission and confirming the service's receipt.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "settings.hpp"
#include "telemetry/feedback/receipt.hpp"
#include "telemetry/feedback/request.hpp"

namespace feedback {

// Where and how submissions go; the program uses the built-in values.
struct Service {
  std::string dsn = settings::feedback_dsn;
  std::chrono::milliseconds time_limit = std::chrono::seconds(20);
  std::vector<std::string> connect_to;  // see platform::http::Options; tests only
};

// "https://HOST/api/6/envelope/" for a host as a URL writes it.
std::string endpoint(std::string_view host);

// The receipt whose id is the request's event id, or a message for the user.
std::expected<Receipt, std::string> submit(const FeedbackRequest& request, const Service& service = {});

}  // namespace feedback
