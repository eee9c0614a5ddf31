#pragma once
// Reading of the feedback service's "x-sentry-rate-limits" reply header.
#include <string_view>

namespace feedback {

// True when an entry of the header holds back feedback: a positive retry
// delay with no category list, an empty one, or one naming "feedback".
bool feedback_limited(std::string_view value);

}  // namespace feedback
