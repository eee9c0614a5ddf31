#include "telemetry/feedback/receipt.hpp"

#include <gtest/gtest.h>

namespace feedback {
namespace {

TEST(Receipt, ReadsTheIdFromAnObjectOrAOneElementArray) {
  EXPECT_EQ(read_receipt(" {\"id\":\"abc\",\"other\":[1]}\n")->id, "abc");
  EXPECT_EQ(read_receipt("[\"abc\"]")->id, "abc");
  for (const char* bad : {"", "{}", "{\"id\":5}", "[\"a\",\"b\"]", "{\"id\":\"a\"}{}", "\"abc\"", "{\"id\":\"a\",\"id\":\"b\"}"})
    EXPECT_FALSE(read_receipt(bad)) << bad;
}

}  // namespace
}  // namespace feedback
