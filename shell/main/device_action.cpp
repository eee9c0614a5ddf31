/*
 * Runs one device request through the runtime and logs it in the runtime's diagnostics.
 * device_action names the request with operation_word, times execute on a steady clock, and passes
 * the answer to record_request. A successful object answer whose connection_error the error reader
 * accepts gets a second connect record with zero duration.
 */
#include "shell/main/device_action.hpp"

#include <variant>

namespace shell {

std::optional<std::string_view> operation_word(const device::Request& request) {
  if (std::holds_alternative<device::ConnectionStatus>(request.action)) return std::nullopt;
  if (auto* change = std::get_if<device::ChangeSetting>(&request.action))
    return change->restore ? "restore_setting" : "change_setting";
  return device::action_tag(request);
}

std::uint64_t whole_milliseconds(std::chrono::nanoseconds elapsed) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void record_request(diagnostics::Diagnostics& log, std::string_view operation,
                    const diagnostics::Result<nlohmann::json>& answer, std::uint64_t duration_ms) {
  if (!answer) return log.record(operation, "error", answer.error(), duration_ms);
  log.record(operation, "success", std::nullopt, duration_ms);
  if (!answer->is_object()) return;
  auto found = answer->find("connection_error");
  if (found == answer->end()) return;
  if (auto error = diagnostics::read_app_error(*found)) log.record("connect", "error", *error, 0);
}

diagnostics::Result<nlohmann::json> device_action(device::Runtime& runtime, const device::Request& request) {
  auto operation = operation_word(request);
  // No word means connection_status, which is executed without timing or logging.
  if (!operation) return runtime.execute(request);
  auto start = std::chrono::steady_clock::now();
  auto answer = runtime.execute(request);
  record_request(runtime.diagnostics, *operation, answer, whole_milliseconds(std::chrono::steady_clock::now() - start));
  return answer;
}

}  // namespace shell
