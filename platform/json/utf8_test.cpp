/*
 * Checks valid_utf8 on texts that must pass and texts that must fail, one bad case per rule.
 */
#include "platform/json/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(ValidUtf8, AcceptsWellFormedAndRefusesTheRest) {
  using namespace std::string_literals;
  // The empty text and an embedded NUL byte both count as well-formed.
  const std::string good[] = {"", "ascii", "设备", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "a\0b"s};
  const std::string bad[] = {
      "\xC0\xAF",          // overlong slash
      "\xE0\x80\xAF",      // overlong
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xE8\xAE",          // cut short
      "\x80",              // lone continuation
      "\xFF",
  };
  for (const auto& s : good) EXPECT_TRUE(platform::json::valid_utf8(s));
  for (const auto& s : bad) EXPECT_FALSE(platform::json::valid_utf8(s)) << s;
}
