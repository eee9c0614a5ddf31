#include "platform/app/restart.hpp"

#include <unistd.h>

namespace platform {

void restart(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
}

}  // namespace platform
