#pragma once
// A child process whose standard input, output and error are pipes to us.
// No shell is involved: the arguments reach the program exactly as given;
// the environment and working directory are inherited. The child is killed
// when this program dies, and a handle that is dropped kills and reaps it.
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/process/deadline.hpp"

namespace platform::process {

struct ExitStatus {
  std::optional<int> code;  // set when the program exited by itself
  int signal = 0;           // the signal that ended it otherwise
};

class Child {
 public:
  // Starts `program` with `args` after its own name. Fails with the errno of
  // pipe, fork or exec (a missing or non-executable program fails here).
  static std::expected<Child, int> spawn(const std::filesystem::path& program, const std::vector<std::string>& args);

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  int input() const { return input_; }    // non-blocking; -1 once closed
  int output() const { return output_; }  // non-blocking
  int error() const { return error_; }    // non-blocking
  void close_input();

  // Waits for the exit and reaps the child.
  std::expected<ExitStatus, Failure> wait(const Deadline& deadline, const std::stop_token& stop);

  // Forced end: SIGKILL, then reap. Does nothing once reaped.
  void kill();

 private:
  Child() = default;
  void release();
  std::expected<ExitStatus, Failure> reap_when_exited(const Deadline& deadline, const std::stop_token& stop);

  pid_t pid_ = -1;  // -1 once reaped
  int pidfd_ = -1;  // readable when the child has exited; -1 where the kernel has none
  int input_ = -1;
  int output_ = -1;
  int error_ = -1;
};

}  // namespace platform::process
