/*
 * Checks which reply bodies yield a receipt. It also checks that bodies carrying repeat-heavy JSON
 * are refused without peak memory growing beyond a small multiple of the body's size.
 */
#include "telemetry/feedback/receipt.hpp"

#include <gtest/gtest.h>

#include "platform/json/repeat_heavy_test.hpp"
#include "tests/support/peak_memory.hpp"

namespace feedback {
namespace {

TEST(Receipt, ReadsTheIdFromAnObjectOrAOneElementArray) {
  EXPECT_EQ(read_receipt(" {\"id\":\"abc\",\"other\":[1]}\n")->id, "abc");
  EXPECT_EQ(read_receipt("[\"abc\"]")->id, "abc");
  // The refused bodies are an empty body, a missing id, a number id, two array elements, a second
  // value after the object, a bare string and a repeated "id" key.
  for (const char* bad : {"", "{}", "{\"id\":5}", "[\"a\",\"b\"]", "{\"id\":\"a\"}{}", "\"abc\"", "{\"id\":\"a\",\"id\":\"b\"}"})
    EXPECT_FALSE(read_receipt(bad)) << bad;
}

TEST(Receipt, AReplyFullOfRepeatedKeysCostsASmallMultipleOfItsSize) {
  using namespace platform::json::testing;
  using namespace ombrix::test;
  for (const auto& [name, text] : repeat_heavy_texts()) {
    // Each heavy text sits as the value of an unrelated member after a valid id, so the body would
    // otherwise have the accepted shape.
    const std::string body = R"({"id":"abc","x":)" + text + "}";
    EXPECT_LT(peak_growth([&] { EXPECT_FALSE(read_receipt(body)); }), small_multiple_of(body.size())) << name;
  }
}

}  // namespace
}  // namespace feedback
