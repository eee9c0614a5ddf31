/*
 * Maps a target word from the page to a fixed product address and operation name, opens the
 * address with xdg-open in a child process, and records the operation only when the opener ends
 * with status 0.
 */
#include "shell/main/brand_links.hpp"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

#include "settings.hpp"

// The child gets this process's environment, so xdg-open is looked up through its PATH.
extern char** environ;

namespace shell {
namespace {

// The settings name the sites' hosts; the pages on them are fixed.
std::string page(std::string_view host, std::string_view path) {
  return "https://" + std::string(host) + std::string(path);
}

// True only when the opener ran and ended with status 0.
bool run_opener(const std::string& address) {
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(address.c_str()), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  // A wait cut short by a signal is retried; any other error counts as a failed open.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // A child killed by a signal has no exit status, so it fails too.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<BrandLink> brand_link(std::string_view target) {
  if (target == "docs") return BrandLink{page(settings::brand_docs_host, "/zh/guide/activation-tool"), "brand_docs"};
  // The community link is taken from settings as a whole address, not built from a host.
  if (target == "community") return BrandLink{settings::brand_community_link, "brand_community"};
  if (target == "download") return BrandLink{page(settings::brand_website_host, "/zh/#download"), "brand_download"};
  if (target == "website") return BrandLink{page(settings::brand_website_host, "/zh/"), "brand_website"};
  return std::nullopt;
}

std::expected<void, std::string> open_brand_link(diagnostics::Diagnostics& log, std::string_view target) {
  auto link = brand_link(target);
  if (!link) return std::unexpected("无效的品牌入口");
  if (!run_opener(link->address)) return std::unexpected("无法打开浏览器，请稍后重试");
  // Recorded with no code and zero duration; the tests show it stored as code ok and stage
  // complete.
  log.record(link->operation, "success", std::nullopt, 0);
  return {};
}

}  // namespace shell
