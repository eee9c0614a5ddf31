#pragma once
// Text from bytes that may not be UTF-8: every maximal invalid sequence
// becomes one U+FFFD, as adb's output is shown whatever it holds.
#include <string>
#include <string_view>

namespace device {

std::string decode_lossy(std::string_view bytes);

}  // namespace device
