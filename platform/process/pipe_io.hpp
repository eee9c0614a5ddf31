#pragma once
// Feeding a child's standard input and collecting its two outputs, each
// capped, all against one deadline.
#include <cstddef>
#include <expected>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/process/deadline.hpp"

namespace platform::process {

// Writes all of `data`; a write that fails or accepts nothing is Failure::io.
// A reader that has gone away raises no SIGPIPE here.
std::expected<void, Failure> write_all(int fd, std::string_view data, const Deadline& deadline,
                                       const std::stop_token& stop);

// One output stream read in chunks of 8,192 bytes, holding at most `limit`.
class BoundedRead {
 public:
  static constexpr std::size_t chunk = 8192;

  BoundedRead(int fd, std::size_t limit) : fd_(fd), limit_(limit) {}

  enum class Step { more, end, over_limit, failed };
  // One read; over_limit drops what was collected.
  Step read_chunk();

  int fd() const { return fd_; }
  bool finished() const { return finished_; }
  std::string& bytes() { return bytes_; }

 private:
  int fd_;
  std::size_t limit_;
  std::string bytes_;
  bool finished_ = false;
};

// Reads both streams to their ends, interleaved on this thread; the first
// failure of either ends both.
std::expected<void, Failure> read_together(BoundedRead& first, BoundedRead& second, const Deadline& deadline,
                                           const std::stop_token& stop);

}  // namespace platform::process
