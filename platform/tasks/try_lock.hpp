#pragma once
// A lock that is only ever tried, never waited for. Its guard is a movable
// value holding its own reference to the lock, so it can outlive the call
// that took it, move to another owner or thread, and release exactly once.
#include <atomic>
#include <memory>
#include <optional>

namespace platform::tasks {

class TryLock;

class TryLockGuard {
 public:
  TryLockGuard() = default;
  TryLockGuard(TryLockGuard&& other) noexcept;
  TryLockGuard& operator=(TryLockGuard&& other) noexcept;
  TryLockGuard(const TryLockGuard&) = delete;
  TryLockGuard& operator=(const TryLockGuard&) = delete;
  ~TryLockGuard();

 private:
  friend class TryLock;
  explicit TryLockGuard(std::shared_ptr<TryLock> lock) : lock_(std::move(lock)) {}
  void release();
  std::shared_ptr<TryLock> lock_;
};

class TryLock : public std::enable_shared_from_this<TryLock> {
 public:
  static std::shared_ptr<TryLock> make() { return std::shared_ptr<TryLock>(new TryLock()); }
  std::optional<TryLockGuard> try_lock();
  bool held() const { return held_.load(); }

 private:
  friend class TryLockGuard;
  TryLock() = default;
  std::atomic<bool> held_{false};
};

}  // namespace platform::tasks
