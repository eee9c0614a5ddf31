/*
 * Writes a child's input and reads its two outputs over non-blocking descriptors, waiting with
 * wait_ready before every system call so that one deadline and stop token govern the whole
 * exchange. write_all keeps SIGPIPE blocked for its whole run through a QuietPipe guard.
 * read_together polls whichever of two BoundedReads are still open and lets each read_chunk grow
 * its buffer until its stream ends or its cap is passed.
 */
#include "platform/process/pipe_io.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <pthread.h>
#include <unistd.h>

namespace platform::process {
namespace {

// SIGPIPE of a pipe write goes to the writing thread; blocking it there and
// taking a pending one back afterwards keeps the program alive whatever its
// own signal settings are.
class QuietPipe {
 public:
  QuietPipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending before this guard is not ours, so the destructor leaves it alone.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~QuietPipe() {
    if (!was_pending_) {
      const timespec now{0, 0};
      // A zero timeout makes sigtimedwait take only what is already pending; this must run before
      // the mask is restored, or a SIGPIPE from our writes would be delivered then.
      while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  QuietPipe(const QuietPipe&) = delete;
  QuietPipe& operator=(const QuietPipe&) = delete;

 private:
  sigset_t pipe_;
  sigset_t before_;
  bool was_pending_ = false;
};

bool try_again(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

std::expected<void, Failure> write_all(int fd, std::string_view data, const Deadline& deadline,
                                       const std::stop_token& stop) {
  QuietPipe quiet;
  while (!data.empty()) {
    pollfd writable{fd, POLLOUT, 0};
    if (auto ready = wait_ready({&writable, 1}, deadline, stop); !ready) return std::unexpected(ready.error());
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0 || !try_again(errno)) {
      return std::unexpected(Failure::io);
    }
  }
  return {};
}

BoundedRead::Step BoundedRead::read_chunk() {
  std::array<char, chunk> buffer;
  const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
  if (n < 0) return try_again(errno) ? Step::more : Step::failed;
  if (n == 0) {
    finished_ = true;
    return Step::end;
  }
  // The cap is on the total: with limit 10000 and 8192 held, a chunk of 2000 makes 10192 and is
  // refused, while a total of exactly the limit is kept.
  if (bytes_.size() + static_cast<std::size_t>(n) > limit_) {
    bytes_.clear();
    return Step::over_limit;
  }
  bytes_.append(buffer.data(), static_cast<std::size_t>(n));
  return Step::more;
}

std::expected<void, Failure> read_together(BoundedRead& first, BoundedRead& second, const Deadline& deadline,
                                           const std::stop_token& stop) {
  std::array<BoundedRead*, 2> streams{&first, &second};
  while (!first.finished() || !second.finished()) {
    // The poll list is rebuilt each round from the streams not yet finished; watched maps each
    // poll slot back to its stream.
    std::array<pollfd, 2> fds{};
    std::array<BoundedRead*, 2> watched{};
    std::size_t count = 0;
    for (BoundedRead* stream : streams) {
      if (stream->finished()) continue;
      fds[count] = pollfd{stream->fd(), POLLIN, 0};
      watched[count++] = stream;
    }
    if (auto ready = wait_ready({fds.data(), count}, deadline, stop); !ready) return std::unexpected(ready.error());
    for (std::size_t i = 0; i < count; ++i) {
      if (fds[i].revents & POLLNVAL) return std::unexpected(Failure::io);
      // POLLHUP also leads to a read, which returns 0 once the pipe is drained and so marks the
      // stream finished.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      switch (watched[i]->read_chunk()) {
        case BoundedRead::Step::over_limit: return std::unexpected(Failure::over_limit);
        case BoundedRead::Step::failed: return std::unexpected(Failure::io);
        default: break;
      }
    }
  }
  return {};
}

}  // namespace platform::process
