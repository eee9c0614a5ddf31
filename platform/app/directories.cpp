/*
 * Builds per-application paths under the XDG user data and cache directories that GLib reports,
 * and finds the running program by reading the /proc/self/exe link, answering an error text on
 * failure.
 */
#include "platform/app/directories.hpp"

#include <glib.h>

#include <system_error>

namespace platform {

std::filesystem::path data_dir_for(std::string_view identifier) {
  return std::filesystem::path(g_get_user_data_dir()) / identifier;
}

std::filesystem::path cache_dir_for(std::string_view identifier) {
  return std::filesystem::path(g_get_user_cache_dir()) / identifier;
}

std::expected<std::filesystem::path, std::string> program_file() {
  std::error_code error;
  auto file = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("cannot find the program file: " + error.message());
  return file;
}

}  // namespace platform
