#include "platform/json/utf8_stream.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/json/utf8.hpp"

// Wherever a text is cut in two, the stream judges it as the whole text is judged.
TEST(Utf8Stream, JudgesATextCutAnywhereAsTheWhole) {
  using namespace std::string_literals;
  const std::string texts[] = {
      "设备", "a\xF0\x9F\x98\x80z", "\xF4\x8F\xBF\xBF", "a\0b"s, "\xC3\xA9\n\xC3\xA9",
      "\xC0\xAF",          // overlong slash
      "\xE0\x80\xAF",      // overlong
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xE8\xAE",          // cut short
      "\xE8\xAEx",         // cut short by an ASCII byte
      "\x80",              // lone continuation
      "\xFF",
  };
  for (const auto& text : texts)
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      platform::json::Utf8Stream stream;
      const bool valid = stream.feed(text.substr(0, cut)) && stream.feed(text.substr(cut)) && stream.complete();
      EXPECT_EQ(valid, platform::json::valid_utf8(text)) << text << " cut at " << cut;
    }
}
