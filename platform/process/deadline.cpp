/*
 * Turns a limit into a steady-clock deadline and polls descriptors until one is ready, the
 * deadline passes or a stop is requested.
 */
#include "platform/process/deadline.hpp"

#include <algorithm>
#include <cerrno>

namespace platform::process {
namespace {

constexpr std::chrono::milliseconds stop_check{50};

// Milliseconds for poll(2): rounded up so a wait never ends just short of the
// deadline and spins; -1 waits without limit.
int poll_timeout(const Deadline& deadline, const std::stop_token& stop) {
  std::optional<std::chrono::milliseconds> wait;
  // For example, 10.2 ms left gives 11; a deadline already passed gives a negative count, clamped
  // to 0 below.
  if (deadline) wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  if (stop.stop_possible()) wait = wait ? std::min(*wait, stop_check) : stop_check;
  if (!wait) return -1;
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait->count(), 0));
}

}  // namespace

Deadline deadline_after(std::chrono::milliseconds limit) {
  const auto now = Clock::now();
  // Comparing against the room left before max() keeps now + limit from overflowing.
  if (limit > std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now)) return std::nullopt;
  return now + limit;
}

std::expected<void, Failure> wait_ready(std::span<pollfd> fds, const Deadline& deadline, const std::stop_token& stop) {
  for (;;) {
    if (stop.stop_requested()) return std::unexpected(Failure::cancelled);
    if (deadline && Clock::now() >= *deadline) return std::unexpected(Failure::timeout);
    const int ready = ::poll(fds.data(), fds.size(), poll_timeout(deadline, stop));
    // A poll that returns 0 loops back, so the checks above decide between timing out and waiting
    // again.
    if (ready > 0) return {};
    if (ready < 0 && errno != EINTR) return std::unexpected(Failure::io);
  }
}

}  // namespace platform::process
