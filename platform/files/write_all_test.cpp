/*
 * Drives write_all through a pipe drained by a reader thread, then checks the error on the closed
 * write end and that an empty buffer succeeds even there.
 */
#include "platform/files/write_all.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

TEST(WriteAll, GoesOnAfterShortWritesAndReportsTheFailingWrite) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  // Four times what a pipe holds: the writer is cut short until the reader drains it.
  const std::string sent(4 * 65536 + 17, 'x');
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, std::size_t(n));
  });
  EXPECT_TRUE(platform::files::write_all(pipe_fds[1], sent));
  ::close(pipe_fds[1]);
  reader.join();
  EXPECT_EQ(received, sent);

  // The write end was closed above, so its descriptor number is no longer open and the write fails
  // with EBADF.
  auto closed = platform::files::write_all(pipe_fds[1], "x");
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), EBADF);
  EXPECT_TRUE(platform::files::write_all(pipe_fds[1], "")) << "nothing to write is no failure";
  ::close(pipe_fds[0]);
}

}  // namespace
