/*
 * Checks that constructing a Runtime only computes paths and defaults and creates nothing on disk,
 * and that racing reserve_operation calls let exactly one caller hold the lock while every other
 * one gets the busy error.
 */
#include "device/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path fresh_dir(const char* name) {
  // The process id keeps separate test processes apart, and the directory is removed so each test
  // starts with nothing there.
  auto dir = fs::temp_directory_path() / ("ombrix-runtime-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  return dir;
}

}  // namespace

TEST(Runtime, ConstructionTouchesNothingOnDisk) {
  auto dir = fresh_dir("construct");
  device::Runtime runtime("/nonexistent/adb", dir / "data");
  EXPECT_EQ(runtime.adb, fs::path("/nonexistent/adb"));
  EXPECT_EQ(runtime.backups, dir / "data" / "backups");
  EXPECT_EQ(runtime.timeout, std::chrono::seconds(20));
  EXPECT_EQ(runtime.diagnostics.path(), dir / "data" / "diagnostics.jsonl");
  EXPECT_TRUE(runtime.diagnostics.entries().empty());
  EXPECT_FALSE(fs::exists(dir));
}

TEST(Runtime, RacingReservationsHaveOneWinnerAndBusyLosers) {
  device::Runtime runtime("adb", fresh_dir("race"));
  const diagnostics::AppError busy("busy", "validation", "设备操作或更新安装正在进行，请完成后重试", true);
  for (int round = 0; round < 100; ++round) {
    constexpr int kThreads = 6;
    std::barrier start(kThreads);
    std::atomic<int> winners = 0, refused = 0;
    std::vector<std::optional<device::OperationGuard>> kept(kThreads);
    {
      // The jthreads join when this block ends, so the counts checked below are final.
      std::vector<std::jthread> threads;
      for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
          // The barrier releases all six threads together, so the reservations truly race.
          start.arrive_and_wait();
          auto guard = runtime.reserve_operation();
          if (guard) {
            ++winners;
            kept[i] = std::move(*guard);
          } else if (guard.error() == busy) {
            ++refused;
          }
        });
    }
    ASSERT_EQ(winners, 1);
    ASSERT_EQ(refused, kThreads - 1);
    kept.clear();  // the winner's guard goes, so the next round starts free
  }
  EXPECT_TRUE(runtime.reserve_operation());
}
