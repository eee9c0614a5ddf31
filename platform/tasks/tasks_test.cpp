/*
 * Tests the task pool: tasks that block on each other all get threads, cancelling one handle
 * reaches only that task's token, and a task that throws leaves later tasks running.
 */
#include "platform/tasks/tasks.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <vector>

using namespace std::chrono_literals;
namespace pt = platform::tasks;

// Each of the 24 tasks waits at the latch until all 24 arrive, so this finishes only if every task
// gets its own thread; the 10-second wait turns a hang into a failure.
TEST(Tasks, BlockingTasksDoNotStarveEachOther) {
  // Every task waits until all have started: a fixed small pool would hang.
  constexpr int kTasks = 24;
  std::latch all_started(kTasks);
  std::vector<std::promise<void>> done(kTasks);
  for (auto& d : done)
    pt::spawn([&all_started, &d] {
      all_started.arrive_and_wait();
      d.set_value();
    });
  for (auto& d : done) ASSERT_EQ(d.get_future().wait_for(10s), std::future_status::ready);
}

TEST(Tasks, CancelReachesTheRunningTaskOnly) {
  EXPECT_FALSE(pt::current_stop_token().stop_possible()) << "outside a task";

  std::promise<bool> first_stopped, second_stopped;
  std::latch started(2);
  std::promise<void> cancelled;
  auto shared_cancel = cancelled.get_future().share();
  auto body = [&](std::promise<bool>& out) {
    return [&, shared_cancel] {
      started.count_down();
      shared_cancel.wait();
      out.set_value(pt::current_stop_token().stop_requested());
    };
  };
  auto first = pt::spawn(body(first_stopped));
  auto second = pt::spawn(body(second_stopped));
  // Both tasks are now running and blocked on the shared future, so the cancel below reaches a
  // task already in progress.
  started.wait();
  first.cancel();
  cancelled.set_value();
  EXPECT_TRUE(first_stopped.get_future().get());
  EXPECT_FALSE(second_stopped.get_future().get());
}

TEST(Tasks, AThrowingTaskLeavesThePoolWorking) {
  pt::spawn([] { throw std::runtime_error("boom"); });
  std::promise<void> ran;
  pt::spawn([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
}
