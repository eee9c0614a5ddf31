#include "shell/main/command_table.hpp"

#include <array>
#include <cstdlib>
#include <expected>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "device/request.hpp"
#include "device/runtime.hpp"
#include "platform/json/strict.hpp"
#include "platform/tasks/tasks.hpp"
#include "shell/diagnostics/record.hpp"
#include "shell/main/brand_links.hpp"
#include "shell/main/device_action.hpp"
#include "shell/main/system_locale.hpp"
#include "shell/main/ui_events.hpp"
#include "shell/main/update_lock.hpp"
#include "telemetry/feedback/submit.hpp"

namespace shell {
namespace {

using nlohmann::json;
using platform::AppHandle;
using platform::Invocation;

template <class T>
using Input = std::expected<T, std::string>;

// Registered state; its absence is the channel's refusal, naming state and command.
template <class T>
Input<std::shared_ptr<T>> state(AppHandle& app, const Invocation& call, std::string_view name) {
  if (auto value = app.state().template get<T>()) return value;
  return std::unexpected("state `" + std::string(name) + "` for command `" + call.command + "` is not registered");
}

using platform::json::Repeats;

// Readers that take the keys repeated inside their value decide on them.
template <class Read>
constexpr bool takes_repeats = std::is_invocable_v<Read, const json&, const Repeats&>;

template <class Read>
using ReadValue = typename std::conditional_t<takes_repeats<Read>, std::invoke_result<Read, const json&, const Repeats&>,
                                              std::invoke_result<Read, const json&>>::type::value_type;

// One argument of the page, read by `read` (which answers a value or a reason).
template <class Read>
Input<ReadValue<Read>> argument(const Invocation& call, std::string_view key, Read read) {
  auto refused = [&](std::string_view reason) {
    return std::unexpected("invalid argument `" + std::string(key) + "` for command `" + call.command + "`: " +
                           std::string(reason));
  };
  auto found = call.args.find(key);  // end() too when the arguments are not an object
  if (found == call.args.end()) return refused("missing required key");
  const auto repeats = call.repeated.inside(key);
  if constexpr (!takes_repeats<Read>) {
    if (!repeats.empty()) return refused(platform::json::duplicate_field(repeats.first_key()));
  }
  auto value = [&] {
    if constexpr (takes_repeats<Read>) return read(*found, repeats);
    else return read(*found);
  }();
  if (!value) return refused(value.error());
  return std::move(*value);
}

Input<std::string> text(const json& value) { return platform::json::read_string(value, ""); }

// Device and update-lock failures reach the page as the error object.
void answer_error(Invocation& call, const diagnostics::AppError& error) {
  call.resolver.reject(diagnostics::to_json(error));
}

void device_action_command(AppHandle& app, Invocation& call) {
  auto rt = state<device::Runtime>(app, call, "rt");
  if (!rt) return call.resolver.reject(rt.error());
  auto request = argument(call, "request", device::read_request);
  if (!request) return call.resolver.reject(request.error());
  auto answer = device_action(**rt, *request);
  if (!answer) return answer_error(call, answer.error());
  call.resolver.resolve(std::move(*answer));
}

void system_locale_command(AppHandle&, Invocation& call) {
  auto locale = system_locale();
  call.resolver.resolve(locale ? json(*locale) : json(nullptr));
}

void report_ui_event_command(AppHandle& app, Invocation& call) {
  auto rt = state<device::Runtime>(app, call, "rt");
  if (!rt) return call.resolver.reject(rt.error());
  auto event = argument(call, "event", text);
  if (!event) return call.resolver.reject(event.error());
  report_ui_event((*rt)->diagnostics, *event);
  call.resolver.resolve(nullptr);
}

void submit_feedback_command(AppHandle&, Invocation& call) {
  auto request = argument(call, "request", feedback::read_feedback_request);
  if (!request) return call.resolver.reject(request.error());
  auto receipt = feedback::submit(*request);
  if (!receipt) return call.resolver.reject(receipt.error());
  call.resolver.resolve(json{{"id", receipt->id}});
}

void lock_for_update_command(AppHandle& app, Invocation& call) {
  auto rt = state<device::Runtime>(app, call, "rt");
  if (!rt) return call.resolver.reject(rt.error());
  auto installation = state<UpdateInstallation>(app, call, "installation");
  if (!installation) return call.resolver.reject(installation.error());
  auto locked = lock_for_update(**rt, **installation);
  if (!locked) return answer_error(call, locked.error());
  call.resolver.resolve(nullptr);
}

void open_brand_link_command(AppHandle& app, Invocation& call) {
  auto rt = state<device::Runtime>(app, call, "rt");
  if (!rt) return call.resolver.reject(rt.error());
  auto target = argument(call, "target", text);
  if (!target) return call.resolver.reject(target.error());
  auto opened = open_brand_link((*rt)->diagnostics, *target);
  if (!opened) return call.resolver.reject(opened.error());
  call.resolver.resolve(nullptr);
}

void diagnostics_entries_command(AppHandle& app, Invocation& call) {
  auto rt = state<device::Runtime>(app, call, "rt");
  if (!rt) return call.resolver.reject(rt.error());
  auto entries = nlohmann::ordered_json::array();
  for (const auto& record : (*rt)->diagnostics.entries()) entries.push_back(diagnostics::record_json(record));
  call.resolver.resolve_ordered(std::move(entries));
}

void unlock_after_update_command(AppHandle& app, Invocation& call) {
  auto installation = state<UpdateInstallation>(app, call, "installation");
  if (!installation) return call.resolver.reject(installation.error());
  unlock_after_update(**installation);
  call.resolver.resolve(nullptr);
}

void supports_auto_update_command(AppHandle&, Invocation& call) {
  call.resolver.resolve(std::getenv("APPIMAGE") != nullptr);
}

struct Command {
  std::string_view name;
  bool asynchronous;  // runs as its own task, reading its inputs there
  void (*run)(AppHandle&, Invocation&);
};

constexpr std::array<Command, 9> commands{{
    {"device_action", true, device_action_command},
    {"system_locale", false, system_locale_command},
    {"report_ui_event", false, report_ui_event_command},
    {"submit_feedback", true, submit_feedback_command},
    {"lock_for_update", false, lock_for_update_command},
    {"open_brand_link", true, open_brand_link_command},
    {"diagnostics_entries", false, diagnostics_entries_command},
    {"unlock_after_update", false, unlock_after_update_command},
    {"supports_auto_update", false, supports_auto_update_command},
}};

// An exception out of a command's work (memory running out, say) fails the
// call with a plain text, as the channel refuses a call; the guards the work
// held, the operation lock among them, went with the unwinding, and nothing
// is recorded. Should even that answer fail, the resolver keeps its sink
// and reports the call dropped when the invocation goes.
void run_answering(const Command& command, AppHandle& app, Invocation& call) {
  try {
    command.run(app, call);
  } catch (...) {
    try {
      call.resolver.reject("command `" + std::string(command.name) + "` ended unexpectedly");
    } catch (...) {
    }
  }
}

}  // namespace

bool dispatch_command(AppHandle& app, Invocation invocation) {
  for (const auto& command : commands) {
    if (command.name != invocation.command) continue;
    if (!command.asynchronous) {
      run_answering(command, app, invocation);
    } else {
      // The pool takes copyable work; the invocation owns a one-shot resolver.
      auto call = std::make_shared<Invocation>(std::move(invocation));
      platform::tasks::spawn([&app, call, &command] { run_answering(command, app, *call); });
    }
    return true;
  }
  return false;
}

}  // namespace shell
