#pragma once
// How much memory a piece of work needed at its peak: the kernel's count of
// the process's resident memory or, under AddressSanitizer, the allocator's
// count of what the program holds. The sanitizer's redzones and shadow
// nearly double what small allocations cost, and that cost is its own.
#include <atomic>
#include <cstddef>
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

#if defined(__SANITIZE_ADDRESS__)
}  // namespace ombrix::test

extern "C" {
// The sanitizer runtime's allocator interface.
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, std::size_t),
                                              void (*on_free)(const volatile void*));
}

namespace ombrix::test {

// Bytes the program holds from the allocator, counted from when the hooks
// went in (so only differences tell), and the most it held since the last reset.
struct HeapCount {
  static inline std::atomic<std::int64_t> held = 0, peak = 0;

  static void on_malloc(const volatile void*, std::size_t size) {
    const auto now = held.fetch_add(std::int64_t(size)) + std::int64_t(size);
    for (auto seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
    }
  }
  static void on_free(const volatile void* pointer) {
    if (pointer != nullptr) held.fetch_sub(std::int64_t(__sanitizer_get_allocated_size(pointer)));
  }
  static void install() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    (void)installed;
  }
};

// How far the program's heap rose above where it stood while `work` ran.
template <class Work>
std::uint64_t peak_growth(Work work) {
  HeapCount::install();
  const auto before = HeapCount::held.load();
  HeapCount::peak = before;
  work();
  return std::uint64_t(HeapCount::peak.load() - before);
}
#else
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
#endif

}  // namespace ombrix::test
