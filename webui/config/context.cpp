/*
 * Assembles the start-up Context from configuration() and the other generated pieces. The
 * development address and version text are checked first, and the version becomes the package's
 * SemVer. Page permissions with an empty window pattern are refused. The first failed check
 * returns its message and no Context is built.
 */
#include "webui/config/context.hpp"

#include <charconv>


namespace webui {
namespace {

// Accepts only MAJOR.MINOR.PATCH in plain decimal. For example, "0.1.4" gives 0, 1 and 4. "0.1"
// fails for lack of a second dot, "0.1.4-rc" fails on the trailing text, and "v0.1.4" fails
// because from_chars finds no digits. A number too large for unsigned also fails, since from_chars
// then reports an error.
std::expected<platform::SemVer, std::string> parse_version(std::string_view text) {
  platform::SemVer version;
  unsigned* parts[] = {&version.major, &version.minor, &version.patch};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < 3; ++i) {
    // The separator is consumed only when it is a dot; its absence, or text ending early, is an
    // error for the second and third parts.
    if (i > 0 && (at == end || *at++ != '.')) return std::unexpected("invalid version " + std::string(text));
    auto [next, error] = std::from_chars(at, end, *parts[i]);
    if (error != std::errc() || next == at) return std::unexpected("invalid version " + std::string(text));
    at = next;
  }
  if (at != end) return std::unexpected("invalid version " + std::string(text));
  return version;
}

bool valid_url(std::string_view url) {
  auto scheme = url.find("://");
  return scheme != std::string_view::npos && scheme > 0 && url.size() > scheme + 3;
}

}  // namespace

// The permissions are checked before being moved into the Context. program_command_windows names
// the same "main" label the configuration gives its only window.
std::expected<platform::Context, std::string> inner() {
  platform::Config config = configuration();
  if (!valid_url(config.dev_url)) return std::unexpected("invalid development page address " + config.dev_url);
  auto version = parse_version(config.version);
  if (!version) return std::unexpected(version.error());
  platform::PackageInfo package{.name = "ombrix-assistant", .version = *version,
                                .authors = "Ombrix", .description = config.description};
  auto permissions = page_permissions();
  for (const auto& permission : permissions)
    if (permission.window_pattern.empty()) return std::unexpected(std::string("empty window pattern"));
  return platform::Context{
      .config = std::move(config),
      .package = std::move(package),
      .assets = asset_table(),
      .icon = window_icon(),
      .permissions = std::move(permissions),
      .program_command_windows = "main",
  };
}

}  // namespace webui
