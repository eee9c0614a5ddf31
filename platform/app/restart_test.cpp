/*
 * Tests start_detached against /bin/sh in a fresh temporary directory per test: one redirects
 * standard output to a file so the child's report can be read after waiting for it, the other
 * checks the error texts for a missing file and an unexecutable one.
 */
#include "platform/app/restart.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using platform::start_detached;

class StartDetached : public ::testing::Test {
 protected:
  StartDetached() {
    std::string pattern = (fs::temp_directory_path() / "ombrix-restart-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
  }
  ~StartDetached() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(StartDetached, TheNewProcessLeadsItsOwnSessionWithTheSameArgumentsAndStandardStreams) {
  int private_pipe[2];
  ASSERT_EQ(::pipe2(private_pipe, O_CLOEXEC), 0);
  // The child reports on its standard output: its pid and session, its
  // arguments, and whether the close-on-exec descriptor reached it.
  const std::string script =
      "read -r pid comm state ppid group session rest < /proc/$$/stat\n"
      "echo \"$$ $session $# $1|$2\"\n"
      "[ -e /proc/$$/fd/" + std::to_string(private_pipe[0]) + " ] && echo inherited\n"
      "exit 0\n";
  // Standard output is swapped only around the spawn, so the child inherits the file and the
  // test's own output is restored afterwards.
  int saved = ::dup(STDOUT_FILENO);
  int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ::dup2(out, STDOUT_FILENO);
  // sh receives "restarted" as argv[0] and "sh" as the script's $0, so $# is 2 and $1|$2 prints
  // --automation|two words; the pid appears twice because a session leader's session id equals its
  // pid, and the close-on-exec pipe adds no "inherited" line.
  auto started = start_detached("/bin/sh", {"restarted", "-c", script, "sh", "--automation", "two words"});
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(out);
  ::close(private_pipe[0]);
  ::close(private_pipe[1]);
  ASSERT_TRUE(started) << started.error();

  int status = -1;
  ASSERT_EQ(::waitpid(*started, &status, 0), *started);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(dir / "out");
  std::string report{std::istreambuf_iterator<char>(in), {}};
  auto pid = std::to_string(*started);
  EXPECT_EQ(report, pid + " " + pid + " 2 --automation|two words\n");
}

TEST_F(StartDetached, AProgramThatCannotStartIsReported) {
  std::ofstream(dir / "not-a-program") << "\x01\x02 no program here";
  fs::permissions(dir / "not-a-program", fs::perms(0755));
  const std::pair<fs::path, std::string> cases[] = {
      {dir / "missing", "No such file or directory"},
      {dir / "not-a-program", "Exec format error"},
  };
  for (const auto& [program, reason] : cases) {
    auto started = start_detached(program, {program.string()});
    ASSERT_FALSE(started) << program;
    EXPECT_EQ(started.error(), reason) << program;
  }
}

}  // namespace
