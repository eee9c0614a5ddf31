#pragma once
// The bounded queue between the producers of events and the one delivery
// task. Producers only ever try to add; the consumer waits.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

namespace analytics {

class EventQueue {
 public:
  explicit EventQueue(std::size_t capacity) : capacity_(capacity) {}

  // False, and the event dropped, when the queue is full or closed.
  bool try_send(nlohmann::json event);

  // The next event; none once the queue is closed and empty.
  std::optional<nlohmann::json> receive();

  void close();

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<nlohmann::json> events_;
  bool closed_ = false;
};

}  // namespace analytics
