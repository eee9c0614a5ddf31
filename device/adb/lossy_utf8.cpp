#include "device/adb/lossy_utf8.hpp"

namespace device {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

struct Lead {
  std::size_t length;          // bytes of the whole sequence; 0 when not a lead byte
  unsigned char second_low;    // the range the second byte must be in, which
  unsigned char second_high;   // rules out overlong forms, surrogates and > U+10FFFF
};

Lead lead_of(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Bytes of the valid sequence at `at`, or the negated length of the maximal
// invalid prefix there (at least 1) that one U+FFFD stands for.
long sequence_at(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (byte(at) < 0x80) return 1;
  const Lead lead = lead_of(byte(at));
  if (lead.length == 0) return -1;
  std::size_t taken = 1;
  for (; taken < lead.length; ++taken) {
    if (at + taken >= bytes.size()) return -static_cast<long>(taken);
    const unsigned char next = byte(at + taken);
    const bool fits = taken == 1 ? (next >= lead.second_low && next <= lead.second_high) : (next >= 0x80 && next <= 0xBF);
    if (!fits) return -static_cast<long>(taken);
  }
  return static_cast<long>(taken);
}

}  // namespace

std::string decode_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const long length = sequence_at(bytes, at);
    if (length > 0) {
      text.append(bytes.substr(at, static_cast<std::size_t>(length)));
      at += static_cast<std::size_t>(length);
    } else {
      text.append(replacement);
      at += static_cast<std::size_t>(-length);
    }
  }
  return text;
}

}  // namespace device
