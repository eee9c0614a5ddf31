// The adb runner's own cost per call: device::adb running /bin/true against a
// bare fork, exec and wait of the same program, in one run, as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

#include "device/adb/adb.hpp"

namespace {

constexpr const char* program = "/bin/true";

void bare_spawn(benchmark::State& state) {
  for (auto _ : state) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl(program, program, nullptr);
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    benchmark::DoNotOptimize(status);
  }
}

void adb_runner(benchmark::State& state) {
  const auto data = std::filesystem::temp_directory_path() / "ombrix-adb-bench";
  device::Runtime runtime(program, data);
  for (auto _ : state) {
    auto result = device::adb(runtime, {"devices", "-l"});
    if (!result) state.SkipWithError(result.error().message.c_str());
    benchmark::DoNotOptimize(result);
  }
}

BENCHMARK(bare_spawn)->UseRealTime();
BENCHMARK(adb_runner)->UseRealTime();

// Keeps the median of repeated runs, or else the last run, per benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double bare = reporter.times["bare_spawn"];
  const double runner = reporter.times["adb_runner"];
  if (bare > 0 && runner > 0) std::printf("adb runner / bare spawn: %.2f\n", runner / bare);
  benchmark::Shutdown();
}
