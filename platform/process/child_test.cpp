// What the runner's tests cannot see from outside: a dropped handle.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/process/child.hpp"

namespace platform::process {
namespace {

// Signal 0 only probes: success or EPERM means a process with that id still exists.
bool exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Leaving the scope destroys the handle, which must SIGKILL and reap the sleeper long before its
// 60 seconds.
TEST(Child, DroppedHandleKillsAndReaps) {
  pid_t pid = -1;
  {
    auto child = Child::spawn("/bin/sleep", {"60"});
    ASSERT_TRUE(child);
    pid = child->pid();
    ASSERT_TRUE(exists(pid));
  }
  EXPECT_FALSE(exists(pid));  // a zombie would still answer
}

TEST(Child, ReportsWhyItCouldNotStart) {
  // Exec failures come back from the child as errno: ENOENT for a missing path, EACCES for a file
  // without execute permission.
  EXPECT_EQ(Child::spawn("/nonexistent/adb", {}).error(), ENOENT);
  // Named with this process's id so that parallel runs do not share the file.
  const auto plain = std::filesystem::temp_directory_path() / ("ombrix-child-" + std::to_string(::getpid()));
  std::ofstream(plain) << "#!/bin/sh\n";
  std::filesystem::permissions(plain, std::filesystem::perms::owner_read);
  EXPECT_EQ(Child::spawn(plain, {}).error(), EACCES);
  std::filesystem::remove(plain);
}

TEST(Child, WaitGivesTheExitCodeOrTheSignal) {
  auto exited = Child::spawn("/bin/sh", {"-c", "exit 7"});
  ASSERT_TRUE(exited);
  // A default stop_token can never be stopped and nullopt sets no deadline, so wait blocks until
  // the exit.
  EXPECT_EQ(exited->wait(std::nullopt, {})->code, 7);
  // The shell kills itself, so no exit code is set and SIGTERM is reported instead.
  auto killed = Child::spawn("/bin/sh", {"-c", "kill -TERM $$"});
  ASSERT_TRUE(killed);
  const auto status = killed->wait(std::nullopt, {});
  EXPECT_FALSE(status->code.has_value());
  EXPECT_EQ(status->signal, SIGTERM);
}

}  // namespace
}  // namespace platform::process
