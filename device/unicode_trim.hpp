#pragma once
// Trimming the Unicode White_Space characters from UTF-8 text, as the
// phone's tool output is compared after trimming.
#include <string_view>

namespace device {

std::string_view trim_space(std::string_view text);

}  // namespace device
