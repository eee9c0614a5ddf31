// The log's cost on the caller's thread: one accepted record (file append
// included), and the load at start of a full log and of one that grew far
// past its rotation.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/diagnostics/diagnostics.hpp"

namespace fs = std::filesystem;

namespace {

fs::path scratch(const char* name) {
  auto dir = fs::temp_directory_path() / ("ombrix-bench-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void AcceptedRecord(benchmark::State& state) {
  auto dir = scratch("record");
  diagnostics::Diagnostics log(dir);
  const diagnostics::AppError error("adb_timeout", "devices", "命令超时。", true);
  for (auto _ : state) log.record("devices", "error", error, 1234);
  fs::remove_all(dir);
}
BENCHMARK(AcceptedRecord);

void LoadLog(benchmark::State& state) {
  const auto size = static_cast<std::uintmax_t>(state.range(0));
  auto dir = scratch("load");
  const diagnostics::Record line{1765850000, "inspect_device", "error", "adb_timeout", "runtime_probe", 20000};
  {
    std::ofstream out(dir / "diagnostics.jsonl", std::ios::binary);
    std::uintmax_t written = 0;
    for (const std::string text = write_record(line) + "\n"; written + text.size() <= size; written += text.size())
      out << text;
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(dir / "diagnostics.jsonl"));
  for (auto _ : state) {
    diagnostics::Diagnostics log(dir);
    benchmark::DoNotOptimize(log.entries().size());
  }
  fs::remove_all(dir);
}
BENCHMARK(LoadLog)->Arg(262144)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
