// A command whose work ends in an exception: here memory running out while
// a device request reads a large adb listing.
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "shell/main/test_app_handle_test.hpp"
#include "shell/main/update_lock.hpp"
#include "tests/support/fake_phone.hpp"

namespace {

// When set, the next allocation of at least this many bytes, on any thread,
// fails as an exhausted heap would.
std::atomic<std::size_t> fail_allocation_from{0};

}  // namespace

// The library's operator delete frees with std::free, so it matches.
void* operator new(std::size_t size) {
  std::size_t armed = fail_allocation_from.load();
  if (armed != 0 && size >= armed && fail_allocation_from.compare_exchange_strong(armed, 0)) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

namespace shell {
namespace {

using nlohmann::json;
using ombrix::test::FakePhone;
using testing::invoke;

TEST(CommandException, StillAnswersThePageAndFreesTheOperationLock) {
  FakePhone fake(FakePhone::usb_phone("0123456789abcdef"));
  // Reading this listing needs one block of more than half a MiB.
  fake.update([](json& d) {
    d["overrides"] = json::array({{{"args", {"devices", "-l"}}, {"prefix", true},
                                   {"stdout", "List of devices attached\n" + std::string(1 << 20, ' ') + "\n"}}});
  });
  std::shared_ptr<device::Runtime> runtime = fake.runtime();
  testing::TestAppHandle app{fake.data_dir()};
  app.state().manage(runtime);
  app.state().manage(std::make_shared<UpdateInstallation>());

  fail_allocation_from = 512 * 1024;
  auto answer = invoke(app, "device_action", {{"request", {{"action", "devices"}}}}).wait();
  ASSERT_EQ(fail_allocation_from.exchange(0), 0u) << "the work never reached the large block";
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, json::parse(R"({"code":"unexpected","message":"操作意外中断，请重试","retryable":true,)"
                                      R"("stage":"panic"})"));

  EXPECT_TRUE(runtime->reserve_operation()) << "the operation lock is free again";
  EXPECT_EQ(invoke(app, "lock_for_update").wait().value, nullptr);
}

}  // namespace
}  // namespace shell
