#pragma once
// What one run of the fake prints and how it ends.
#include <optional>
#include <string>

namespace fake_adb {

struct Reply {
  std::string out;
  std::string err;
  int exit = 0;
  std::optional<int> signal;  // die by this signal after printing
  long delay_ms = 0;          // before printing
  bool never_exit = false;    // keep running with the outputs open

  static Reply ok(std::string out) { return Reply{.out = std::move(out)}; }
  static Reply fail(std::string err, int exit = 1) { return Reply{.err = std::move(err), .exit = exit}; }
};

// Prints the reply and ends the process the way it says.
[[noreturn]] void deliver(const Reply& reply);

}  // namespace fake_adb
