#include "platform/tasks/try_lock.hpp"

namespace platform::tasks {

std::optional<TryLockGuard> TryLock::try_lock() {
  bool expected = false;
  if (!held_.compare_exchange_strong(expected, true)) return std::nullopt;
  return TryLockGuard(shared_from_this());
}

TryLockGuard::TryLockGuard(TryLockGuard&& other) noexcept : lock_(std::move(other.lock_)) {}

TryLockGuard& TryLockGuard::operator=(TryLockGuard&& other) noexcept {
  if (this != &other) {
    release();
    lock_ = std::move(other.lock_);
  }
  return *this;
}

TryLockGuard::~TryLockGuard() { release(); }

void TryLockGuard::release() {
  // A moved-from guard has no lock, so the claim is given back exactly once.
  if (lock_) {
    lock_->held_.store(false);
    lock_.reset();
  }
}

}  // namespace platform::tasks
