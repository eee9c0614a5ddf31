/*
 * Tests the update lock against a real device::Runtime, using reserve_operation as the probe of
 * whether the runtime's operation lock is currently free.
 */
#include "shell/main/update_lock.hpp"

#include <gtest/gtest.h>

#include "shell/main/test_app_handle_test.hpp"

namespace shell {
namespace {

class UpdateLock : public ::testing::Test {
 protected:
  ombrix::test::TempDir temp_dir;
  std::filesystem::path dir = temp_dir.path();
  device::Runtime runtime{dir / "no-adb", dir};
  UpdateInstallation installation;
};

TEST_F(UpdateLock, RepeatedLocksHoldOnceAndOneUnlockFreesTheLock) {
  EXPECT_TRUE(lock_for_update(runtime, installation));
  // A second lock keeps the first hold instead of stacking, so the runtime stays busy until the
  // single unlock below.
  EXPECT_TRUE(lock_for_update(runtime, installation));
  EXPECT_FALSE(runtime.reserve_operation());
  unlock_after_update(installation);
  EXPECT_FALSE(installation.guard);
  EXPECT_TRUE(runtime.reserve_operation());
}

TEST_F(UpdateLock, UnlockWithoutAHoldChangesNothing) {
  unlock_after_update(installation);
  auto request = runtime.reserve_operation();
  ASSERT_TRUE(request);
  // The guard here belongs to `request`, not to the installation, so this unlock must leave the
  // runtime busy.
  unlock_after_update(installation);
  EXPECT_FALSE(runtime.reserve_operation()) << "the unlock freed a lock it did not hold";
}

TEST_F(UpdateLock, ARunningRequestRefusesTheInstallation) {
  auto request = runtime.reserve_operation();
  ASSERT_TRUE(request);
  auto refused = lock_for_update(runtime, installation);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "busy");
  EXPECT_FALSE(installation.guard);
  // Replacing the held guard with an error value ends the request, after which the installation
  // can take the lock.
  request = std::unexpected(refused.error());  // the request ends
  EXPECT_TRUE(lock_for_update(runtime, installation));
}

}  // namespace
}  // namespace shell
