#include "shell/diagnostics/diagnostics.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <system_error>

#include "platform/files/read_regular.hpp"
#include "platform/files/write_all.hpp"
#include "platform/json/utf8.hpp"

namespace diagnostics {
namespace {

constexpr std::size_t kKept = 500;
constexpr std::uintmax_t kRotateAbove = 262144;
// Rotation keeps the file near 256 KiB; of anything much larger only its
// end is worth the memory.
constexpr std::size_t kLoadWindow = 4 * 1024 * 1024;

// The newest valid records, in file order. Walking from the end stops after
// 500 of them, so a full file costs no more than its newest lines.
std::deque<Record> load(std::string_view text) {
  if (!platform::json::valid_utf8(text)) return {};
  std::deque<Record> records;
  std::string_view rest = text;
  if (rest.ends_with('\n')) rest.remove_suffix(1);  // a final line feed ends the last line
  while (!rest.empty() && records.size() < kKept) {
    auto cut = rest.rfind('\n');
    std::string_view line = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(0, cut);
    // A carriage return before the line feed is JSON white space, so the
    // line reader drops it with the rest of the padding.
    auto record = read_record_line(line);
    if (record && valid_record(*record)) records.push_front(std::move(*record));
  }
  return records;
}

// The window from its first whole line on: a line that begins before the
// window would load as a torn fragment.
std::string_view whole_lines(const platform::files::Tail& tail) {
  std::string_view text = tail.bytes;
  if (!tail.before || *tail.before == '\n') return text;
  const auto end = text.find('\n');
  return end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
}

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
  const auto tail = platform::files::read_regular_tail(path_, kLoadWindow).value_or(platform::files::Tail{});
  records_ = load(whole_lines(tail));
  line_open_ = !tail.bytes.empty() && !tail.bytes.ends_with('\n');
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
  while (records_.size() > kKept) records_.pop_front();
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
