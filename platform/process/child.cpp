#include "platform/process/child.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::process {
namespace {

struct Pipe {
  int read = -1;
  int write = -1;
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void close_pipe(Pipe& pipe) {
  close_fd(pipe.read);
  close_fd(pipe.write);
}

// A pipe end must not land on 0, 1 or 2 (possible when this program was
// started with a standard stream closed), or the child's dup2 would clobber it.
int above_standard(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return moved;
}

std::expected<Pipe, int> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(errno);
  Pipe pipe{above_standard(ends[0]), above_standard(ends[1])};
  if (pipe.read < 0 || pipe.write < 0) {
    const int error = errno;
    close_pipe(pipe);
    return std::unexpected(error);
  }
  return pipe;
}

bool reset_when_ignored(int signal) {
  for (int reset : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ})
    if (signal == reset) return true;
  return false;
}

void set_non_blocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Runs in the child, which shares our memory until exec (vfork): only
// system calls, nothing that writes to the heap.
[[noreturn]] void become(const char* program, char* const argv[], pid_t parent, const Pipe& in, const Pipe& out,
                         const Pipe& err, int report) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);  // the parent died before the mark was set
  // Our handlers must not run in the child while it shares our memory, and
  // ignored signals would stay ignored in adb.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current = {};
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_DFL) continue;
    if (current.sa_handler != SIG_IGN || reset_when_ignored(signal)) ::sigaction(signal, &fallback, nullptr);
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::dup2(in.read, STDIN_FILENO) < 0 || ::dup2(out.write, STDOUT_FILENO) < 0 ||
      ::dup2(err.write, STDERR_FILENO) < 0) {
    const int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
  }
  // Nothing else of ours may leak into the child: a daemon it starts (the adb
  // server) would otherwise hold our other pipes and sockets open for ever.
  ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execv(program, argv);
  const int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

// The exec result: 0 when the program runs, else the child's errno.
int exec_result(int report) {
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(report, &error, sizeof error);
    if (n >= 0) return n == sizeof error ? error : 0;
    if (errno != EINTR) return errno;
  }
}

ExitStatus status_of(int raw) {
  if (WIFEXITED(raw)) return ExitStatus{WEXITSTATUS(raw), 0};
  return ExitStatus{std::nullopt, WIFSIGNALED(raw) ? WTERMSIG(raw) : 0};
}

}  // namespace

std::expected<Child, int> Child::spawn(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::array<Pipe, 4> pipes;  // input, output, error, exec report
  for (auto& pipe : pipes) {
    auto made = make_pipe();
    if (!made) {
      for (auto& open : pipes) close_pipe(open);
      return std::unexpected(made.error());
    }
    pipe = *made;
  }
  auto& [in, out, err, report] = pipes;
  const pid_t parent = ::getpid();
  // vfork, not fork: copying the page tables of a process that holds a web
  // engine takes tens of milliseconds and stalls all its threads, the
  // window's included; this thread waits only until the child has exec'd.
  // Every signal stays blocked until the child has put its handlers back.
  sigset_t all, previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::vfork();
  if (pid == 0) become(words.front().c_str(), argv.data(), parent, in, out, err, report.write);
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);
  close_fd(report.write);
  const int exec_error = pid < 0 ? fork_error : exec_result(report.read);
  close_fd(report.read);

  Child child;
  child.pid_ = pid;
  child.input_ = in.write;
  child.output_ = out.read;
  child.error_ = err.read;
  if (exec_error != 0) {
    if (pid < 0) child.pid_ = -1;
    return std::unexpected(exec_error);  // the handle reaps the failed child
  }
  set_non_blocking(child.input_);
  set_non_blocking(child.output_);
  set_non_blocking(child.error_);
  child.pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  return child;
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      input_(std::exchange(other.input_, -1)),
      output_(std::exchange(other.output_, -1)),
      error_(std::exchange(other.error_, -1)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    input_ = std::exchange(other.input_, -1);
    output_ = std::exchange(other.output_, -1);
    error_ = std::exchange(other.error_, -1);
  }
  return *this;
}

Child::~Child() { release(); }

void Child::release() {
  kill();
  close_fd(input_);
  close_fd(output_);
  close_fd(error_);
  close_fd(pidfd_);
}

void Child::close_input() { close_fd(input_); }

void Child::kill() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

std::expected<ExitStatus, Failure> Child::wait(const Deadline& deadline, const std::stop_token& stop) {
  if (pid_ < 0) return std::unexpected(Failure::io);
  if (pidfd_ >= 0) {
    pollfd exited{pidfd_, POLLIN, 0};
    if (auto ready = wait_ready({&exited, 1}, deadline, stop); !ready) return std::unexpected(ready.error());
  }
  return reap_when_exited(deadline, stop);
}

// Without a pidfd the exit is polled, with short naps that grow to the
// stop-check interval.
std::expected<ExitStatus, Failure> Child::reap_when_exited(const Deadline& deadline, const std::stop_token& stop) {
  auto nap = std::chrono::microseconds(100);
  for (;;) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      return status_of(raw);
    }
    if (done < 0 && errno != EINTR) return std::unexpected(Failure::io);
    if (stop.stop_requested()) return std::unexpected(Failure::cancelled);
    if (deadline && Clock::now() >= *deadline) return std::unexpected(Failure::timeout);
    std::this_thread::sleep_for(nap);
    nap = std::min<std::chrono::microseconds>(nap * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace platform::process
