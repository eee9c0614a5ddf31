#pragma once
// Waiting on child-process pipes against one monotonic deadline, while
// watching the stop token of the task that waits.
#include <chrono>
#include <expected>
#include <optional>
#include <span>
#include <stop_token>

#include <poll.h>

namespace platform::process {

using Clock = std::chrono::steady_clock;

// The moment to give up; empty means no limit.
using Deadline = std::optional<Clock::time_point>;

// Now plus `limit`; a moment the clock cannot represent means no limit.
Deadline deadline_after(std::chrono::milliseconds limit);

enum class Failure {
  timeout,     // the deadline passed
  cancelled,   // the waiting task was asked to stop
  io,          // a system call on the stream or the process failed
  over_limit,  // a stream said more than it may
};

// Polls until one of `fds` is ready. A stop request is noticed within 50 ms.
std::expected<void, Failure> wait_ready(std::span<pollfd> fds, const Deadline& deadline, const std::stop_token& stop);

}  // namespace platform::process
