#include "platform/text/unicode.hpp"

#include <cstdint>

namespace platform::text {
namespace {

struct Decoded {
  char32_t point;
  std::size_t length;  // bytes taken
};

// A byte that starts no valid sequence counts as one replacement character,
// so a stray 0x85 or 0xA0 is never taken for white space.
constexpr char32_t replacement = 0xFFFD;

Decoded decode(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return {replacement, 1};
  char32_t point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {replacement, 1};
    point = point << 6 | (byte(at + i) & 0x3F);
  }
  return {point, length};
}

bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += decode(text, at).length) ++count;
  return count;
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last non-space code point
  bool seen = false;
  for (std::size_t at = 0; at < text.size();) {
    Decoded d = decode(text, at);
    if (!white_space(d.point)) {
      if (!seen) begin = at;
      seen = true;
      end = at + d.length;
    }
    at += d.length;
  }
  return seen ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace platform::text
