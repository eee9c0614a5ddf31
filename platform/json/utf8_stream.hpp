#pragma once
// Well-formed UTF-8 checked piece by piece, for text too large to hold:
// a character may begin in one piece and end in the next.
#include <string_view>

namespace platform::json {

class Utf8Stream {
 public:
  // False from the first byte on that no well-formed text can hold there.
  bool feed(std::string_view piece);

  // True when the bytes so far end between characters.
  bool complete() const { return needed_ == 0; }

 private:
  int needed_ = 0;  // continuation bytes the open character still needs
  // The range allowed for the next continuation byte, narrower after some
  // leads (no overlong forms, no surrogates, nothing past U+10FFFF).
  unsigned char lowest_ = 0x80, highest_ = 0xBF;
};

}  // namespace platform::json
