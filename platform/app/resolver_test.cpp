/*
 * Records every settle call of one sink shared by several resolvers, to check that a resolver
 * answers at most once and reports a drop when destroyed or replaced unanswered.
 */
#include "platform/app/resolver_sink.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Recorder : platform::Resolver::Sink {
  std::vector<std::pair<bool, nlohmann::json>> answers;
  void settle(bool ok, nlohmann::json value) override { answers.emplace_back(ok, std::move(value)); }
};

TEST(Resolver, AnswersOnceAndRejectsWhenDropped) {
  auto sink = std::make_shared<Recorder>();
  {
    platform::Resolver resolver(sink);
    resolver.resolve(1);
    // The resolver already settled and let go of its sink, so this reject records nothing.
    resolver.reject("late");
  }
  {
    platform::Resolver dropped(sink);
    // The moved-from resolver holds no sink, so only the moved-to one reports the drop when both
    // leave scope.
    platform::Resolver moved = std::move(dropped);
  }
  {
    platform::Resolver first(sink);
    first = platform::Resolver(sink);  // the replaced one is dropped
    first.resolve(2);
  }
  ASSERT_EQ(sink->answers.size(), 4u);
  EXPECT_EQ(sink->answers[0], (std::pair<bool, nlohmann::json>{true, 1}));
  EXPECT_EQ(sink->answers[1], (std::pair<bool, nlohmann::json>{false, platform::Resolver::Sink::dropped_text}));
  // This entry is the drop reported when the assignment replaced the first resolver; the temporary
  // it came from was emptied by the move and reports nothing.
  EXPECT_EQ(sink->answers[2].first, false);
  EXPECT_EQ(sink->answers[3], (std::pair<bool, nlohmann::json>{true, 2}));
}

}  // namespace
