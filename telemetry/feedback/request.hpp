#pragma once
// The feedback the page sends: what the user wrote and the log entries
// they chose to attach.
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/diagnostics/record.hpp"

namespace feedback {

struct FeedbackRequest {
  std::string request_key;  // version 4 UUID made by the page, kept across retries
  std::string description;
  std::string contact;
  std::vector<diagnostics::Record> logs;  // oldest first

  // Checked before anything leaves the machine.
  bool valid() const;
};

// Object with exactly the four keys (any order, none repeated, none other)
// or an array of the four values in declared order.
std::expected<FeedbackRequest, std::string> read_feedback_request(const nlohmann::json& value);

// The request key without hyphens, lower case: the envelope's event id.
std::string event_id(const FeedbackRequest& request);

}  // namespace feedback
