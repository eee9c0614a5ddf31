/*
 * Spawns a program with posix_spawn in a new session, passing this process's environment, and
 * turns a nonzero spawn result into its strerror text.
 */
#include "platform/app/restart.hpp"

#include <spawn.h>

#include <cstring>

extern char** environ;

namespace platform {

std::expected<pid_t, std::string> start_detached(const std::filesystem::path& program,
                                                 const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // args[0] becomes the child's argv[0], while program alone picks the file; the pointers borrow
  // the strings of args.
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  int error = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return std::unexpected(std::string(std::strerror(error)));
  return pid;
}

}  // namespace platform
