// Every reader of outside text keeps its memory a small multiple of the
// text, however its keys repeat.
#include <gtest/gtest.h>

#include "platform/json/repeat_heavy_test.hpp"
#include "platform/json/strict.hpp"
#include "platform/updater/manifest.hpp"
#include "platform/webview/channel.hpp"
#include "tests/support/peak_memory.hpp"

namespace {

namespace pj = platform::json;
using ombrix::test::peak_growth;
using pj::testing::small_multiple_of;

TEST(RepeatHeavyTexts, AreReadWithinASmallMultipleOfTheirSize) {
  for (const auto& [name, text] : pj::testing::repeat_heavy_texts()) {
    SCOPED_TRACE(name);
    // Each heavy text goes into a member its reader ignores: an extra field beside the
    // device_action request, and an extra manifest field.
    const std::string call = R"({"cmd":"device_action","args":{"request":{"action":"devices","x":)" + text + "}}}";
    const std::string manifest = R"({"version":"9.9.9","url":"u","signature":"s","x":)" + text + "}";

    // Every heavy text holds a repeat, so parse_strict must refuse it while parse_noting_repeats
    // accepts it; both are measured against the text's own size.
    EXPECT_LT(peak_growth([&] { EXPECT_FALSE(pj::parse_strict(text)); }), small_multiple_of(text.size()));
    EXPECT_LT(peak_growth([&] { EXPECT_TRUE(pj::parse_noting_repeats(text)); }), small_multiple_of(text.size()));
    EXPECT_LT(peak_growth([&] {
                auto read = platform::webview::parse_call(call);
                // The call is read despite its repeats, which come back noted instead of as an
                // error.
                ASSERT_TRUE(read) << read.error();
                EXPECT_FALSE(read->repeated.empty());
              }),
              small_multiple_of(call.size()));
    EXPECT_LT(peak_growth([&] {
                // The repeat inside the ignored manifest field must still refuse the whole
                // manifest, with the duplicate-field wording.
                auto read = platform::updater::read_manifest(manifest, {"linux-x86_64"});
                ASSERT_FALSE(read);
                EXPECT_NE(read.error().find("duplicate field"), std::string::npos) << read.error();
              }),
              small_multiple_of(manifest.size()));
  }
}

}  // namespace
