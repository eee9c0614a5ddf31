#pragma once
// A small multi-threaded task pool, created on first use. Tasks are not
// awaited by anyone; a handle can ask a running task to stop (used to show
// that an abandoned request releases what it holds and kills its child).
#include <functional>
#include <memory>
#include <stop_token>

namespace platform::tasks {

class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<std::stop_source> source) : source_(std::move(source)) {}
  void cancel() { if (source_) source_->request_stop(); }
 private:
  std::shared_ptr<std::stop_source> source_;
};

// Runs `work` on a pool thread. While it runs, current_stop_token() on that
// thread answers the task's token.
TaskHandle spawn(std::function<void()> work);

// The stop token of the task running on this thread (a never-stopping token
// outside a task).
std::stop_token current_stop_token();

}  // namespace platform::tasks
