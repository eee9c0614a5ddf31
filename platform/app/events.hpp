#pragma once
// What the shell reports to the program's handlers, and the shape of the
// shell's own commands and facilities.
#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/app/app.hpp"

namespace platform {

class App;

struct MenuEvent {
  std::string id;
};

struct RunEvent {
  enum class Kind { ready, exit };
  Kind kind;
  int code = 0;  // the loop's exit code, for `exit`
};

// The window whose page called a shell command.
struct Caller {
  std::string label;
};

using SetupFn = std::function<std::expected<void, std::string>(App&)>;
using MenuHandler = std::function<void(AppHandle&, const MenuEvent&)>;
using RunHandler = std::function<void(AppHandle&, const RunEvent&)>;
// A shell command "facility.command" called by a permitted page.
using ShellCommand = std::function<void(App&, const Caller&, Invocation)>;

// A shell facility: its commands, what it does while the application is
// built, and what it releases before the process ends.
struct Facility {
  std::string name;
  std::vector<std::pair<std::string, ShellCommand>> commands;
  std::function<std::expected<void, std::string>(App&)> init;
  std::function<void()> cleanup;
};

}  // namespace platform
