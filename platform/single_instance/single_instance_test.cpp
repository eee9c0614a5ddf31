/*
 * Checks that an application identifier maps to its session-bus name and object path, with dots
 * becoming slashes and hyphens becoming underscores.
 */
#include "platform/single_instance/single_instance.hpp"

#include <gtest/gtest.h>

namespace {

using namespace platform::single_instance;

TEST(SingleInstance, BusIdentity) {
  EXPECT_EQ(bus_name("com.ombrix.assistant"), "com.ombrix.assistant.SingleInstance");
  EXPECT_EQ(object_path(bus_name("com.ombrix.assistant")), "/com/ombrix/assistant/SingleInstance");
  EXPECT_EQ(object_path("com.my-app.x"), "/com/my_app/x");
}

}  // namespace
