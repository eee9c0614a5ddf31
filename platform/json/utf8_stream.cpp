/*
 * Checks each byte against the state the bytes before it left, so pieces fed in turn are judged as
 * one text.
 */
#include "platform/json/utf8_stream.hpp"

namespace platform::json {

bool Utf8Stream::feed(std::string_view piece) {
  for (const char byte : piece) {
    const auto c = static_cast<unsigned char>(byte);
    if (needed_ > 0) {
      // After any continuation byte the allowed range goes back to 80 to BF.
      if (c < lowest_ || c > highest_) return false;
      --needed_;
      lowest_ = 0x80;
      highest_ = 0xBF;
    } else if (c < 0x80) {
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      needed_ = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      needed_ = 2;
      lowest_ = c == 0xE0 ? 0xA0 : 0x80;
      highest_ = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
      needed_ = 3;
      lowest_ = c == 0xF0 ? 0x90 : 0x80;
      highest_ = c == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace platform::json
