#include "shell/diagnostics/diagnostics.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <system_error>

#include "platform/files/write_all.hpp"
#include "shell/diagnostics/load_log.hpp"

namespace diagnostics {
namespace {

constexpr std::uintmax_t kRotateAbove = 262144;

std::uint64_t now_seconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// The log for appending, or -1. Only a regular file is written to: a pipe
// or a device in its place must not hold the caller, nor the log's mutex.
int open_for_append(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
  ::close(fd);
  return -1;
}

}  // namespace

Diagnostics::Diagnostics(const std::filesystem::path& data_dir) : path_(data_dir / "diagnostics.jsonl") {
  // Whatever cannot be read, a pipe or a device included, is an empty log.
  auto loaded = load_log(path_);
  records_ = std::move(loaded.records);
  line_open_ = loaded.ends_inside_line;
}

void Diagnostics::record(std::string_view operation, std::string_view result,
                         const std::optional<AppError>& error, std::uint64_t duration_ms) {
  Record record{
      .time = now_seconds(),
      .operation = std::string(operation),
      .result = std::string(result),
      .code = error ? error->code : "ok",
      .stage = error ? error->stage : "complete",
      .duration_ms = duration_ms,
  };
  if (!valid_record(record)) return;

  // Handed over before the mutex, so the analytics day lock is never held
  // together with ours.
  if (analytics_) analytics_->record(record);

  std::lock_guard lock(mutex_);
  if (failed_) return;
  try {
    store(record);
    append_line(record);
  } catch (...) {
    failed_ = true;
  }
}

void Diagnostics::store(const Record& record) {
  records_.push_back(record);
  while (records_.size() > kept_records) records_.pop_front();
}

// Every file error is ignored: the log must never stop the program.
void Diagnostics::append_line(const Record& record) {
  std::error_code ignored;
  std::filesystem::create_directories(path_.parent_path(), ignored);  // mode 0777 before umask
  auto size = std::filesystem::file_size(path_, ignored);
  if (!ignored && size > kRotateAbove) {
    auto previous = std::filesystem::path(path_).replace_extension("previous.jsonl");
    std::filesystem::remove(previous, ignored);
    std::filesystem::rename(path_, previous, ignored);
    if (!ignored) line_open_ = false;
  }
  const int fd = open_for_append(path_);
  if (fd < 0) return;
  // After a torn line the record starts a line of its own, so that the next
  // load skips only the torn part and not this record with it.
  std::string text = (line_open_ ? "\n" : "") + write_record(record) + "\n";
  // A partly written line stays as it is; the next load skips it.
  line_open_ = !platform::files::write_all(fd, text);
  ::close(fd);
}

std::vector<Record> Diagnostics::entries() const {
  std::lock_guard lock(mutex_);
  if (failed_) return {};
  return {records_.begin(), records_.end()};
}

}  // namespace diagnostics
