#pragma once
// Starting the program file again as a process of its own.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Starts `program` with `args` as a new process that leads a session of its
// own, so that it outlives this one. It keeps the standard streams and every
// descriptor not marked close-on-exec. Answers its pid, or why it could not
// be started.
std::expected<pid_t, std::string> start_detached(const std::filesystem::path& program,
                                                 const std::vector<std::string>& args);

}  // namespace platform
