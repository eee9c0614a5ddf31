/*
 * Tests the tried lock: racing tries, guards moved across threads, and the guard's own reference
 * keeping the lock alive.
 */
#include "platform/tasks/try_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

using platform::tasks::TryLock;
using platform::tasks::TryLockGuard;

TEST(TryLock, RacingTriesHaveExactlyOneWinner) {
  for (int round = 0; round < 200; ++round) {
    auto lock = TryLock::make();
    constexpr int kThreads = 8;
    std::barrier start(kThreads);
    std::atomic<int> winners = 0;
    // Winning guards stay in this vector until the round ends, so no winner releases early and
    // lets a second thread win.
    std::vector<std::optional<TryLockGuard>> guards(kThreads);
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        guards[i] = lock->try_lock();
        if (guards[i]) ++winners;
      });
    // Clearing the vector joins every jthread before the count is read.
    threads.clear();
    ASSERT_EQ(winners, 1) << "round " << round;
  }
}

TEST(TryLock, GuardMovedToAnotherThreadReleasesThereOnce) {
  auto lock = TryLock::make();
  auto guard = lock->try_lock();
  ASSERT_TRUE(guard);
  // A second try fails while the first guard lives, even on the same thread.
  EXPECT_FALSE(lock->try_lock()) << "not re-entrant";

  // The guard moves into the lambda's capture and then into `dropped`, whose destructor releases
  // the lock on the other thread.
  std::jthread([g = std::move(*guard)]() mutable { TryLockGuard dropped = std::move(g); }).join();
  EXPECT_FALSE(lock->held());

  // The moved-from guard left behind must not free a lock taken by someone else.
  auto next = lock->try_lock();
  ASSERT_TRUE(next);
  guard.reset();
  EXPECT_TRUE(lock->held());
}

TEST(TryLock, GuardKeepsTheLockAliveAndMoveAssignReleasesTheOldClaim) {
  std::optional<TryLockGuard> guard;
  std::weak_ptr<TryLock> weak;
  {
    auto lock = TryLock::make();
    weak = lock;
    guard = lock->try_lock();
  }
  ASSERT_FALSE(weak.expired()) << "the guard holds its own reference";
  guard.reset();
  EXPECT_TRUE(weak.expired());

  auto a = TryLock::make(), b = TryLock::make();
  TryLockGuard held = std::move(*a->try_lock());
  // Move assignment gives back a's claim before taking over b's.
  held = std::move(*b->try_lock());
  EXPECT_FALSE(a->held());
  EXPECT_TRUE(b->held());
}
