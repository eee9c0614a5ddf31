#include "platform/text/unicode.hpp"

#include <gtest/gtest.h>

namespace {

TEST(UnicodeTrim, RemovesWhiteSpaceOnlyAtTheEnds) {
  EXPECT_EQ(platform::text::trim_unicode(" \t\r\n a b \n"), "a b");
  EXPECT_EQ(platform::text::trim_unicode("\xe3\x80\x80x\xe2\x80\xa8"), "x");
  EXPECT_EQ(platform::text::trim_unicode("\xe4\xb8\xad"), "\xe4\xb8\xad");  // a CJK letter ends in a continuation byte
  EXPECT_EQ(platform::text::trim_unicode(" \xff "), "\xff");
  EXPECT_EQ(platform::text::trim_unicode("  "), "");
  // Stray bytes are not the code points U+0085 and U+00A0.
  EXPECT_EQ(platform::text::trim_unicode("\x85x\xa0"), "\x85x\xa0");
  EXPECT_EQ(platform::text::trim_unicode("\xc2\x85x\xc2\xa0"), "x");
}

TEST(CodePoints, CountsCharactersNotBytes) {
  EXPECT_EQ(platform::text::code_points("a\xe4\xb8\xad\xf0\x9f\x98\x80"), 3u);
  EXPECT_EQ(platform::text::code_points("\xff\xfe"), 2u);
}

}  // namespace
