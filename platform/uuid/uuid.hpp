#pragma once
// UUIDs: random version 4 values, and reading of the standard text forms.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::uuid {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // A fresh random version 4 UUID.
  static Uuid v4();

  // Hyphenated ("8-4-4-4-12"), plain 32 digits, braced "{...}" or
  // "urn:uuid:..." text; hexadecimal digits in either case.
  static std::optional<Uuid> parse(std::string_view text);

  // The hyphenated lower-case form, 36 characters.
  std::string text() const;

  bool operator==(const Uuid&) const = default;
};

}  // namespace platform::uuid
