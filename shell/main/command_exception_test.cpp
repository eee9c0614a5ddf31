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

void* allocate(std::size_t size) {
  std::size_t armed = fail_allocation_from.load();
  if (armed != 0 && size >= armed && fail_allocation_from.compare_exchange_strong(armed, 0)) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

// Every form of the ordinary operators, so that what these allocate is
// always freed by their partners (a sanitizer's own operator delete would
// not take a block from std::malloc).
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace shell {
namespace {

using nlohmann::json;
using ombrix::test::FakePhone;
using testing::invoke;

class CommandException : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reading this listing needs one block of more than half a MiB.
    fake.update([](json& d) {
      d["overrides"] = json::array({{{"args", {"devices", "-l"}}, {"prefix", true},
                                     {"stdout", "List of devices attached\n" + std::string(1 << 20, ' ') + "\n"}}});
    });
    app.state().manage(runtime);
    app.state().manage(std::make_shared<UpdateInstallation>());
  }

  FakePhone fake{FakePhone::usb_phone("0123456789abcdef")};
  std::shared_ptr<device::Runtime> runtime = fake.runtime();
  testing::TestAppHandle app{fake.data_dir()};
};

TEST_F(CommandException, FailsWithAPlainTextAndFreesTheOperationLock) {
  const auto records_before = runtime->diagnostics.entries().size();
  fail_allocation_from = 512 * 1024;
  auto answer = invoke(app, "device_action", {{"request", {{"action", "devices"}}}}).wait();
  ASSERT_EQ(fail_allocation_from.exchange(0), 0u) << "the work never reached the large block";
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "command `device_action` ended unexpectedly");
  EXPECT_EQ(runtime->diagnostics.entries().size(), records_before) << "nothing is recorded";

  EXPECT_TRUE(runtime->reserve_operation()) << "the operation lock is free again";
  EXPECT_EQ(invoke(app, "lock_for_update").wait().value, nullptr);
}

// A sink that cannot take any answer, as when memory is gone for the answer too.
class RefusingSink : public platform::Resolver::Sink {
 public:
  void settle(bool, json) override { throw std::bad_alloc(); }
  void dropped() override { promise_.set_value(); }
  std::future<void> future() { return promise_.get_future(); }

 private:
  std::promise<void> promise_;
};

TEST_F(CommandException, StillSettlesWhenTheAnswerCannotBeGiven) {
  auto sink = std::make_shared<RefusingSink>();
  auto dropped = sink->future();
  dispatch_command(app, platform::Invocation{"device_action", {{"request", {{"action", "devices"}}}},
                                             platform::Resolver(sink)});
  EXPECT_EQ(dropped.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the call never settled";
  EXPECT_TRUE(runtime->reserve_operation()) << "the operation lock is free again";
}

}  // namespace
}  // namespace shell
