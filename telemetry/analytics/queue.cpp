/*
 * Bounded first-in first-out queue under one mutex: try_send never blocks, receive waits on the
 * condition variable, and close wakes every waiter.
 */
#include "telemetry/analytics/queue.hpp"

namespace analytics {

bool EventQueue::try_send(nlohmann::json event) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || events_.size() >= capacity_) return false;
    events_.push_back(std::move(event));
  }
  // Notifying after unlocking lets the woken receiver take the mutex at once.
  ready_.notify_one();
  return true;
}

std::optional<nlohmann::json> EventQueue::receive() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return closed_ || !events_.empty(); });
  // After close, queued events are still handed out; only a closed and empty queue yields none.
  if (events_.empty()) return std::nullopt;
  nlohmann::json event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void EventQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

}  // namespace analytics
