/*
 * Runs the adb program once as a child process: start it, optionally write one line to its input,
 * close input, drain stdout and stderr under byte caps, then wait for the exit. Every step shares
 * one deadline and the current task's stop token. Any failure after the start kills the child and
 * becomes an AppError tagged with the stage from adb_stage. A non-zero exit is not a failure here;
 * the outcome carries the status and the raw bytes for the caller to judge.
 */
#include "device/adb/adb.hpp"
#include "device/adb/adb_failure.hpp"
#include "platform/process/pipe_io.hpp"
#include "platform/tasks/tasks.hpp"

namespace device {
namespace {

// The tests accept exactly this many stdout bytes (2097152) and refuse one more as output_limit.
constexpr std::size_t output_limit = 2 * 1024 * 1024;
// The same inclusive rule holds for stderr: 65536 bytes are accepted and 65537 are refused.
constexpr std::size_t error_limit = 64 * 1024;

using platform::process::Failure;

// `io` is what a failed system call means at the step where it failed.
AdbFailure meaning(Failure failure, AdbFailure io) {
  // Timeout, over-limit and cancellation mean the same thing at every step; only a plain I/O error
  // takes the step-specific meaning passed in.
  switch (failure) {
    case Failure::timeout: return AdbFailure::timeout;
    case Failure::over_limit: return AdbFailure::output_limit;
    case Failure::cancelled: return AdbFailure::wait;  // nobody waits for the answer any more
    case Failure::io: break;
  }
  return io;
}

}  // namespace

diagnostics::Result<AdbOutcome> run_adb(const Runtime& runtime, const Args& args,
                                        std::optional<std::string_view> input) {
  // Taken before the spawn so that even a start failure reports a stage, e.g. "devices" for
  // {"devices", "-l"}.
  const std::string_view stage = adb_stage(args);
  auto started = platform::process::Child::spawn(runtime.adb, args);
  // No child exists yet, so there is nothing to kill.
  if (!started) return std::unexpected(adb_error(AdbFailure::missing, stage));
  platform::process::Child& child = *started;
  // One deadline for the whole run: writing, reading and waiting together get `runtime.timeout`,
  // not each step separately.
  const auto deadline = platform::process::deadline_after(runtime.timeout);
  // A cancelled task reaches the write, read and wait through this token and ends as
  // AdbFailure::wait, i.e. "adb_failed".
  const std::stop_token stop = platform::tasks::current_stop_token();
  // Killing before returning means no failed run leaves its child behind.
  const auto abandon = [&](Failure failure, AdbFailure io) {
    child.kill();
    return std::unexpected(adb_error(meaning(failure, io), stage));
  };

  if (input) {
    // One line feed is appended, so "123456" reaches the child as "123456\n".
    const std::string line = std::string(*input) + "\n";
    if (auto written = platform::process::write_all(child.input(), line, deadline, stop); !written) {
      return abandon(written.error(), AdbFailure::input);
    }
  }
  // Closed even when there is no input, so a child that reads stdin sees end of file instead of
  // waiting until the deadline.
  child.close_input();

  platform::process::BoundedRead out(child.output(), output_limit);
  platform::process::BoundedRead err(child.error(), error_limit);
  // Both pipes are read in one call, each under its own cap; going past either cap ends the run as
  // output_limit.
  if (auto read = platform::process::read_together(out, err, deadline, stop); !read) {
    return abandon(read.error(), AdbFailure::read);
  }
  // Waited for only after both outputs are read, using what is left of the same deadline.
  auto status = child.wait(deadline, stop);
  if (!status) return abandon(status.error(), AdbFailure::wait);
  // The exit status is passed through unjudged; classification happens in the caller.
  return AdbOutcome{std::move(out.bytes()), std::move(err.bytes()), *status};
}

}  // namespace device
