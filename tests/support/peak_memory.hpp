#pragma once
// How much memory a piece of work needed at its peak, read from the
// kernel's own counts for this process.
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace ombrix::test {

// Bytes the process holds now (/proc/self/status "VmRSS:") or at its peak ("VmHWM:").
inline std::uint64_t resident(std::string_view key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key)) return std::stoull(line.substr(key.size())) * 1024;
  return 0;
}

// The peak starts again from what is held now; false when it cannot.
inline bool reset_peak() {
  std::ofstream reset("/proc/self/clear_refs");
  reset << "5" << std::flush;
  return bool(reset);
}

// How far the peak resident memory rose while `work` ran.
template <class Work>
std::uint64_t peak_growth(Work work) {
  reset_peak();
  const auto before = resident("VmRSS:");
  work();
  // The kernel's counts lag a little, so work that gives back all it took
  // can end with its peak a few pages below where it started.
  const auto peak = resident("VmHWM:");
  return peak > before ? peak - before : 0;
}

}  // namespace ombrix::test
