/*
 * Trims leading and trailing Unicode White_Space code points from UTF-8 text and returns a view
 * into the same buffer. The front is scanned by decoding forward; the back by finding each
 * sequence's first byte and decoding from it. A malformed sequence stops the scan on that side and
 * is kept.
 */
#include "device/unicode_trim.hpp"

#include <cstddef>

namespace device {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the UTF-8 sequence at `i` and its code point; 0 when malformed.
std::size_t decode(std::string_view text, std::size_t i, char32_t& c) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // Lead bytes 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx give lengths 1 to 4; anything else gives
  // 0.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  // The mask keeps the payload bits of the lead: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
  c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  return length;
}

// Start of the UTF-8 sequence that ends just before `end`.
std::size_t previous_start(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

}  // namespace

std::string_view trim_space(std::string_view text) {
  std::size_t begin = 0;
  char32_t c = 0;
  while (begin < text.size()) {
    const std::size_t length = decode(text, begin, c);
    if (length == 0 || !is_white_space(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previous_start(text, end);
    // The decoded length must end exactly at end; otherwise stray continuation bytes are treated
    // as text and the scan stops.
    if (start < begin || decode(text, start, c) != end - start || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace device
