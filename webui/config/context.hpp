#pragma once
// The built-in application context: configuration, package information, the
// page's asset table, the window icon and the page permission list.
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "platform/app/context.hpp"

namespace webui {

// Runs on the start-up thread; everything it returns is constant.
std::expected<platform::Context, std::string> inner();

platform::Config configuration();
std::vector<platform::Permission> page_permissions();
std::span<const std::uint8_t> window_icon();
// Generated at build time from the built page.
std::span<const platform::Asset> asset_table();

}  // namespace webui
