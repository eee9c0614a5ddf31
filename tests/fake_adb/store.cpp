/*
 * Loads the phone description under an exclusive flock on a sibling ".lock" file, held from
 * construction until destruction, so each fake's load, change and save form one step with respect
 * to the others.
 */
#include "store.hpp"

#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fake_adb {

Store::Store(std::filesystem::path description) : path_(std::move(description)) {
  const std::string lock = path_.string() + ".lock";
  lock_fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + lock);
  std::ifstream in(path_);
  if (!in) throw std::runtime_error("cannot read " + path_.string());
  data_ = Json::parse(in);
}

Store::~Store() {
  if (lock_fd_ >= 0) ::close(lock_fd_);  // closing releases the lock
}

void Store::save() const {
  const auto pending = path_.string() + ".writing";
  {
    std::ofstream out(pending, std::ios::trunc);
    // The replace handler swaps invalid UTF-8, such as raw recorded input, for replacement
    // characters instead of making dump throw.
    out << data_.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    if (!out.flush()) throw std::runtime_error("cannot write " + pending);
  }
  // Replacing the file by rename means a reader never sees a half-written description.
  std::filesystem::rename(pending, path_);
}

void Store::log(const std::vector<std::string>& args, const std::string& input) const {
  Json line{{"args", args}, {"stdin", input}, {"pid", ::getpid()}};
  // Opened in append mode, so every call adds one line and earlier lines are kept.
  std::ofstream out(path_.parent_path() / "calls.jsonl", std::ios::app);
  out << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace fake_adb
