#pragma once
// One invocation of the fake, split into adb's global options and its command.
#include <optional>
#include <string>
#include <vector>

#include "reply.hpp"
#include "store.hpp"

namespace fake_adb {

struct Call {
  std::vector<std::string> args;     // exactly as received
  std::optional<std::string> serial; // from "-s SERIAL"
  std::vector<std::string> command;  // what follows the global options
  std::string input;                 // all of standard input
};

Call parse_call(std::vector<std::string> args);

// A configured answer for this argument list, if one applies.
std::optional<Reply> override_for(Json& description, const std::vector<std::string>& args);

// Commands of the adb program itself (devices, connect, pair, mdns, ...).
Reply host_command(Json& description, const Call& call);

// A command run on a phone by "adb shell": `words` as the phone's shell would
// split them; `phone` is the object holding the phone's data.
Reply phone_command(Json& phone, const std::vector<std::string>& words);

}  // namespace fake_adb
