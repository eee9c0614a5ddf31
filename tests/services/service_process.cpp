/*
 * Starts a child service with its standard input and output on pipes, then learns its port and the
 * requests it reports from the JSON lines it writes. A reader thread owns the output pipe: it
 * parses each complete line, keeps the first object carrying "port" as the port while none is
 * known, queues every other line as a request, and marks the end when the pipe closes. The
 * constructor, requests() and the reader meet on one mutex and condition variable. The constructor
 * returns only once a port has arrived; stop() closes the input, signals and reaps the child, then
 * joins the reader.
 */
#include "tests/services/service_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace test_support {

ServiceProcess::ServiceProcess(std::vector<std::string> args, const std::filesystem::path& dir,
                               const std::string& name) {
  int in[2], out[2];
  // Both pipes are close-on-exec, so in the child only the copies made on descriptors 0 and 1
  // survive the exec.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // posix_spawnp searches PATH for argv[0], and the child gets this process's current environment,
  // including variables set earlier with setenv.
  int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent then drops its copies of the child's ends; while it held the write end of out, the
  // reader would never see end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    throw std::runtime_error("cannot start " + args[0]);
  }
  input_ = in[1];
  // The reader gets the read end by value and closes it itself when the output ends.
  reader_ = std::thread([this, fd = out[0]] { read_output(fd); });

  std::unique_lock lock(mutex_);
  // Waits up to 30 s for a port, but returns early when the output ends; that case also fails,
  // because port_ is still 0.
  if (!changed_.wait_for(lock, std::chrono::seconds(30), [&] { return port_ != 0 || ended_; }) || port_ == 0) {
    // Unlocked before stop(), which joins the reader, and the reader needs the mutex to record the
    // end.
    lock.unlock();
    stop();  // a destructor does not run for a constructor that throws
    throw std::runtime_error(name + " did not start");
  }
}

ServiceProcess::~ServiceProcess() { stop(); }

void ServiceProcess::stop() {
  ::close(input_);  // the service ends when its input ends
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // Joined only after the child is reaped, when its output has closed and read() returns 0.
  reader_.join();
}

void ServiceProcess::read_output(int fd) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // 0 is end of file, a negative value a read error; both end the loop.
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    // Handles every complete line in the buffer and keeps a partial one for the next read: after
    // the chunk {"port":443}\n{"pa one line is parsed and {"pa stays pending.
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      // With exceptions off, a line that is not JSON becomes a discarded value and is still queued
      // as a request.
      auto line = nlohmann::json::parse(pending.substr(0, end), nullptr, false);
      std::lock_guard lock(mutex_);
      if (line.is_object() && line.contains("port") && port_ == 0)
        port_ = line["port"].get<std::uint16_t>();
      else
        requests_.push_back(std::move(line));
      changed_.notify_all();
    }
  }
  ::close(fd);
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

std::vector<nlohmann::json> ServiceProcess::requests(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // count 0 returns at once; once the limit passes, whatever has arrived is returned, possibly
  // fewer than count.
  changed_.wait_for(lock, limit, [&] { return requests_.size() >= count || ended_; });
  return requests_;
}

void ServiceProcess::command(const std::string& line) {
  std::string text = line + "\n";
  // A short or failed write throws.
  if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("cannot reach the service");
}

}  // namespace test_support
