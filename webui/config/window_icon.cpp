// The window icon: the product's ring logo on a rounded teal square, drawn
// once into raw RGBA so that the window needs no image decoding.
#include <array>
#include <cmath>

#include "webui/config/context.hpp"

namespace webui {
namespace {

constexpr int side = static_cast<int>(platform::icon_side);

std::array<std::uint8_t, platform::icon_bytes> draw() {
  std::array<std::uint8_t, platform::icon_bytes> pixels{};
  const double centre = (side - 1) / 2.0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      std::uint8_t* px = &pixels[(y * side + x) * 4];
      // Rounded square: distance outside the inner box of the corners.
      double dx = std::max(std::abs(x - centre) - 11.5, 0.0);
      double dy = std::max(std::abs(y - centre) - 11.5, 0.0);
      if (std::hypot(dx, dy) > 4.0) continue;
      double ring = std::hypot(x - centre, y - centre);
      bool white = ring >= 6.5 && ring <= 10.5;
      px[0] = white ? 255 : static_cast<std::uint8_t>(20 + 2 * y);
      px[1] = white ? 255 : static_cast<std::uint8_t>(150 - y);
      px[2] = white ? 255 : static_cast<std::uint8_t>(160 + x);
      px[3] = 255;
    }
  }
  return pixels;
}

}  // namespace

std::span<const std::uint8_t> window_icon() {
  static const auto pixels = draw();
  return pixels;
}

}  // namespace webui
