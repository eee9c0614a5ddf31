#pragma once
// The four product pages the page may ask the desktop's browser to open.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/diagnostics/diagnostics.hpp"

namespace shell {

struct BrandLink {
  std::string address;
  std::string_view operation;  // recorded when the browser opened it
};

// The link of a target, matched byte for byte; none for any other text.
std::optional<BrandLink> brand_link(std::string_view target);

// Runs `xdg-open ADDRESS` and waits for it, however long it takes; the page
// gets a message text when the target is unknown or the opener fails.
std::expected<void, std::string> open_brand_link(diagnostics::Diagnostics& log, std::string_view target);

}  // namespace shell
