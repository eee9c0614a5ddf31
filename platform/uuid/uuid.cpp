/*
 * Converts 16-byte UUIDs to and from text. v4 and text rely on libuuid's random generator and
 * lower-case formatter. parse picks the text form by length alone and hands the 32- or
 * 36-character core to read_digits, which packs the hexadecimal digits into the bytes.
 */
#include "platform/uuid/uuid.hpp"

#include <uuid/uuid.h>

namespace platform::uuid {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads 32 hexadecimal digits; `hyphens` marks the positions where the
// hyphenated form has its separators.
std::optional<Uuid> read_digits(std::string_view text, bool hyphens) {
  Uuid value;
  std::size_t digit = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Offsets 8, 13, 18 and 23 are the hyphens that follow the 8-4-4-4 digit groups.
    if (hyphens && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    int v = hex_value(text[i]);
    if (v < 0 || digit >= 32) return std::nullopt;
    // Two digits make one byte, high nibble first: starting from zero, "6f" gives 0x06 and then
    // 0x6f.
    value.bytes[digit / 2] = static_cast<std::uint8_t>(value.bytes[digit / 2] << 4 | v);
    ++digit;
  }
  if (digit != 32) return std::nullopt;
  return value;
}

}  // namespace

Uuid Uuid::v4() {
  Uuid value;
  uuid_generate_random(value.bytes.data());
  return value;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  constexpr std::string_view urn = "urn:uuid:";
  if (text.size() == 32) return read_digits(text, false);
  if (text.size() == 36) return read_digits(text, true);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}')
    return read_digits(text.substr(1, 36), true);
  // 45 characters: the nine-character prefix, matched case-sensitively, plus the hyphenated form.
  if (text.size() == urn.size() + 36 && text.starts_with(urn))
    return read_digits(text.substr(urn.size()), true);
  return std::nullopt;
}

std::string Uuid::text() const {
  // 37 bytes, because uuid_unparse_lower writes the 36 characters and a terminating NUL.
  char out[37];
  uuid_unparse_lower(bytes.data(), out);
  return std::string(out, 36);
}

}  // namespace platform::uuid
