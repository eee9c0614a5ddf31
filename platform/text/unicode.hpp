#pragma once
// Unicode-aware measures of the user's texts: lengths in code points and
// trimming of the Unicode White_Space characters.
#include <cstddef>
#include <string_view>

namespace platform::text {

// Code points in UTF-8 text; a byte that starts no valid sequence counts as one.
std::size_t code_points(std::string_view text);

// The text without White_Space characters at either end.
std::string_view trim_unicode(std::string_view text);

}  // namespace platform::text
