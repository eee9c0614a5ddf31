// The fake phone's adb. Reads all of standard input (so a caller that never
// closes it hangs here, as the real pairing prompt would), answers from the
// description and records the call.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>

#include <unistd.h>

#include "call.hpp"

namespace fake_adb {
namespace {

std::filesystem::path description_path(const char* argv0) {
  if (const char* path = std::getenv("OMBRIX_FAKE_PHONE"); path != nullptr && *path != '\0') return path;
  // Beside the program as it was started (a link keeps its own directory).
  return std::filesystem::path(argv0).parent_path() / "phone.json";
}

// Pairing asks for its code first, unless this adb has no pairing at all.
bool prompts(const std::filesystem::path& path, const Call& call) {
  if (call.command.empty() || call.command[0] != "pair") return false;
  try {
    Store store(path);
    return store.data().value("pair", true);
  } catch (const std::exception&) {
    return false;
  }
}

std::string read_input(bool prompt) {
  if (prompt) {
    const char text[] = "Enter pairing code: ";
    (void)!::write(STDOUT_FILENO, text, sizeof text - 1);
  }
  return std::string(std::istreambuf_iterator<char>(std::cin), {});
}

std::string server_port() {
  const char* port = std::getenv("ANDROID_ADB_SERVER_PORT");
  return port != nullptr && *port != '\0' ? port : "5037";
}

Reply answer(Json& description, const Call& call) {
  if (description.value("daemon_notice", false)) {
    description["daemon_notice"] = false;
    Reply reply = override_for(description, call.args).value_or(host_command(description, call));
    reply.err = "* daemon not running; starting now at tcp:" + server_port() + "\n* daemon started successfully\n" +
                reply.err;
    return reply;
  }
  if (auto reply = override_for(description, call.args)) return *reply;
  return host_command(description, call);
}

}  // namespace

Call parse_call(std::vector<std::string> args) {
  Call call{.args = args};
  std::size_t i = 0;
  while (i < args.size() && args[i] == "-s" && i + 1 < args.size()) {
    call.serial = args[i + 1];
    i += 2;
  }
  call.command.assign(args.begin() + static_cast<long>(i), args.end());
  return call;
}

}  // namespace fake_adb

int main(int argc, char** argv) {
  using namespace fake_adb;
  Call call = parse_call(std::vector<std::string>(argv + 1, argv + argc));
  const auto path = description_path(argv[0]);
  call.input = read_input(prompts(path, call));
  Reply reply;
  try {
    Store store(path);
    store.log(call.args, call.input);
    Json& description = store.data();
    description["calls"] = description.value("calls", 0) + 1;
    reply = answer(description, call);
    store.save();
  } catch (const std::exception& error) {
    std::cerr << "fake adb: " << error.what() << '\n';
    return 99;
  }
  deliver(reply);
}
