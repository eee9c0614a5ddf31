/*
 * Implements the shell commands for events, resource closing and restart: each validates its
 * arguments from the Invocation, rejects through its resolver with a message naming the command
 * and the bad key, and otherwise calls into App and resolves. core_commands pairs the event and
 * resource commands with their names and appends the updater's; process_facility wraps restart
 * alone.
 */
#include "platform/app/shell_commands.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "platform/app/application.hpp"
#include "platform/updater/updater_commands.hpp"

namespace platform {
namespace {

using nlohmann::json;

// Event names stay plain so that they never need escaping anywhere.
bool valid_event_name(const json& value) {
  if (!value.is_string()) return false;
  const auto& name = value.get_ref<const std::string&>();
  // Example: "ready" or "plugin/ready:1" pass; "" or "a b" fail, as does any non-string value.
  return !name.empty() && std::ranges::all_of(name, [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

bool read_event(Invocation& call, std::string& event) {
  if (!call.args.contains("event") || !valid_event_name(call.args["event"])) {
    call.resolver.reject("invalid args for command " + call.command +
                         ": `event` must be a non-empty name of letters, digits, '-', '/', ':' and '_'");
    return false;
  }
  event = call.args["event"].get<std::string>();
  return true;
}

// Only a JSON unsigned integer no greater than max passes; a negative number, a float or a string
// is rejected, so the caller may narrow the result to any type that max fits.
bool read_id(Invocation& call, const char* key, std::uint64_t max, std::uint64_t& id) {
  const json* value = call.args.contains(key) ? &call.args[key] : nullptr;
  if (!value || !value->is_number_unsigned() || value->get<std::uint64_t>() > max) {
    call.resolver.reject("invalid args for command " + call.command + ": `" + key + "` must be an unsigned integer");
    return false;
  }
  id = value->get<std::uint64_t>();
  return true;
}

// A missing payload becomes JSON null.
json payload_of(const Invocation& call) { return call.args.contains("payload") ? call.args["payload"] : json(); }

void listen(App& app, const Caller& caller, Invocation call) {
  std::string event;
  if (!read_event(call, event)) return;
  // An empty result from App::listen is answered as a rejection saying the calling window is gone.
  auto id = app.listen(caller.label, std::move(event));
  if (id)
    call.resolver.resolve(*id);
  else
    call.resolver.reject("the calling window no longer exists");
}

void unlisten(App& app, const Caller& caller, Invocation call) {
  std::string event;
  std::uint64_t id = 0;
  if (!read_event(call, event) || !read_id(call, "id", UINT64_MAX, id)) return;
  app.unlisten(caller.label, event, id);  // an unknown listener is already gone
  call.resolver.resolve(nullptr);
}

void emit(App& app, const Caller&, Invocation call) {
  std::string event;
  if (!read_event(call, event)) return;
  app.emit_all(event, payload_of(call));
  call.resolver.resolve(nullptr);
}

void emit_to(App& app, const Caller&, Invocation call) {
  std::string event;
  if (!read_event(call, event)) return;
  if (!call.args.contains("target") || !call.args["target"].is_string())
    return call.resolver.reject("invalid args for command " + call.command + ": `target` must be a window label");
  app.emit_to(call.args["target"].get<std::string>(), event, payload_of(call));  // no such window: nobody hears it
  call.resolver.resolve(nullptr);
}

void close_resource(App& app, const Caller&, Invocation call) {
  std::uint64_t id = 0;
  // Capping rid at UINT32_MAX keeps the cast below from truncating; 4294967296 is rejected here
  // instead.
  if (!read_id(call, "rid", UINT32_MAX, id)) return;
  if (app.resources().close(static_cast<ResourceTable::Id>(id)))
    call.resolver.resolve(nullptr);
  else
    call.resolver.reject("resource id " + std::to_string(id) + " is invalid");
}

void restart(App& app, const Caller&, Invocation call) {
  // The page is answered first; per the facility's contract the restart itself happens only after
  // the loop ends.
  call.resolver.resolve(nullptr);
  app.request_restart();
}

}  // namespace

std::vector<std::pair<std::string, ShellCommand>> core_commands() {
  std::vector<std::pair<std::string, ShellCommand>> commands{
      {"event.listen", listen},     {"event.unlisten", unlisten},           {"event.emit", emit},
      {"event.emit_to", emit_to},   {"resources.close", close_resource},
  };
  // The updater's commands follow the core ones; nothing here rejects a name that appears twice.
  std::ranges::move(updater::commands(), std::back_inserter(commands));
  return commands;
}

Facility process_facility() { return Facility{.name = "process", .commands = {{"process.restart", restart}}}; }

}  // namespace platform
