#include "platform/tasks/tasks.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform::tasks {
namespace {

thread_local std::stop_token running_token;

struct Job {
  std::function<void()> work;
  std::stop_token token;
};

// Tasks block on child processes and network replies, so a fixed number of
// threads could let a few slow tasks starve the rest. The pool adds a thread
// whenever no idle one can take new work; threads stay for later tasks.
class Pool {
 public:
  void submit(Job job) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    if (idle_ < queue_.size()) grow();
    wake_.notify_one();
  }

 private:
  void grow() {
    try {
      std::thread([this] { serve(); }).detach();
      ++idle_;  // counted as idle until it takes its first job
    } catch (const std::system_error&) {
      // No thread to spare: the job waits in the queue for a busy one.
    }
  }

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      Job job = std::move(queue_.front());
      queue_.pop_front();
      --idle_;
      lock.unlock();
      run(job);
      lock.lock();
      ++idle_;
    }
  }

  static void run(Job& job) {
    running_token = job.token;
    try {
      job.work();
    } catch (...) {
      // A failing task ends alone; the pool and the other tasks go on.
    }
    running_token = {};
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::size_t idle_ = 0;
};

Pool& pool() {
  // Never destroyed: detached workers may still wait on it while the process exits.
  static Pool* instance = new Pool();
  return *instance;
}

}  // namespace

TaskHandle spawn(std::function<void()> work) {
  auto source = std::make_shared<std::stop_source>();
  pool().submit(Job{std::move(work), source->get_token()});
  return TaskHandle(std::move(source));
}

std::stop_token current_stop_token() { return running_token; }

}  // namespace platform::tasks
