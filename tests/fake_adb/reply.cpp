/*
 * Writes a Reply's output and error text, then ends the process by exit code or by signal, or
 * never ends it, as the Reply asks.
 */
#include "reply.hpp"

#include <csignal>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace fake_adb {
namespace {

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;  // the reader is gone; nothing more to say
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void deliver(const Reply& reply) {
  if (reply.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
  write_all(STDOUT_FILENO, reply.out);
  write_all(STDERR_FILENO, reply.err);
  if (reply.never_exit) {
    for (;;) ::pause();
  }
  if (reply.signal) {
    // The default handler is restored before raising so that the signal ends the process; if it
    // does not, _Exit below still ends it.
    std::signal(*reply.signal, SIG_DFL);
    std::raise(*reply.signal);
  }
  std::_Exit(reply.exit);
}

}  // namespace fake_adb
