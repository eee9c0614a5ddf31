#pragma once
// What the feedback service answers for an accepted submission.
#include <expected>
#include <string>
#include <string_view>

namespace feedback {

struct Receipt {
  std::string id;  // the event id the service acknowledged
};

// One JSON value (white space around it only): an object with the string
// member "id" (other members ignored) or an array holding just the id.
std::expected<Receipt, std::string> read_receipt(std::string_view body);

// {"id":...}, the form the page receives.
std::string write_receipt(const Receipt& receipt);

}  // namespace feedback
