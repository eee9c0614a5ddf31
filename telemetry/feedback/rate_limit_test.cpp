/*
 * A table of header values with the expected answer, covering delay syntax, category lists,
 * trimming, case and several entries in one value.
 */
#include "telemetry/feedback/rate_limit.hpp"

#include <gtest/gtest.h>

namespace feedback {
namespace {

TEST(FeedbackLimited, ReadsTheHeaderLikeTheService) {
  // The last case is false because the third and fourth fields of its first entry are ignored, and
  // its second entry has a delay of zero.
  const std::pair<const char*, bool> cases[] = {
      {"60", true},
      {"60:feedback", true},
      {"60:error;feedback:organization", true},
      {"60:", true},
      {"60:error", false},
      {"0:feedback", false},
      {"-5:feedback", false},
      {"60: feedback", false},       // the category keeps its blank
      {" 60:feedback ", true},       // the entry is trimmed
      {"60 :feedback", false},       // the delay field holds the blank
      {"abc", false},
      {"60:error, 30:", true},
      {"", false},
      {"60:Feedback", false},
      {"1.5e1:feedback;error", true},
      {"+inf:feedback", true},
      {"nan:feedback", false},
      {"60:error;transaction:key:extra,0", false},
  };
  for (const auto& [value, limited] : cases) EXPECT_EQ(feedback_limited(value), limited) << '"' << value << '"';
}

}  // namespace
}  // namespace feedback
