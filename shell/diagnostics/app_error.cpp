/*
 * Builds, writes and reads the AppError value. from() sorts a free-text validation message into a
 * code by keyword. to_json writes the four fields. read_app_error checks the shape first and then
 * each field, and returns the first failure's text.
 */
#include "shell/diagnostics/app_error.hpp"

#include <array>
#include <utility>

#include "platform/json/strict.hpp"

namespace diagnostics {

AppError::AppError(std::string code, std::string stage, std::string message, bool retryable)
    : code(std::move(code)), stage(std::move(stage)), message(std::move(message)), retryable(retryable) {}

AppError AppError::from(std::string_view message) {
  // The first keyword found decides, so a message about a restore record that
  // also says "无效" stays a backup conflict.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> keywords{{
      {"恢复记录", "backup_conflict"},
      {"无效", "invalid_input"},
      {"请输入", "invalid_input"},
      {"另一项", "busy"},
      {"尚未适配", "unsupported"},
  }};
  // A message with no listed keyword, the empty one included, keeps this code.
  std::string_view code = "state_conflict";
  for (const auto& [keyword, word] : keywords) {
    if (message.find(keyword) != std::string_view::npos) {
      code = word;
      break;
    }
  }
  // Whatever code was picked, the stage is always "validation", retryable is always false, and the
  // message is kept unchanged.
  return AppError(std::string(code), "validation", std::string(message), false);
}

nlohmann::json to_json(const AppError& error) {
  return nlohmann::json{{"code", error.code},
                        {"stage", error.stage},
                        {"message", error.message},
                        {"retryable", error.retryable}};
}

std::expected<AppError, std::string> read_app_error(const nlohmann::json& value) {
  namespace pj = platform::json;
  // The order of fields in the shape is the order f is indexed below: f[0] is read as code and
  // f[3] as retryable.
  static const pj::Shape shape{"AppError", {{"code"}, {"stage"}, {"message"}, {"retryable"}}};
  auto fields = pj::read_struct(value, shape);
  if (!fields) return std::unexpected(fields.error());
  const auto& f = *fields;
  // Fields are checked in order, so if code and retryable are both wrong, only the code error is
  // returned.
  auto code = pj::read_string(*f[0], "code");
  if (!code) return std::unexpected(code.error());
  auto stage = pj::read_string(*f[1], "stage");
  if (!stage) return std::unexpected(stage.error());
  auto message = pj::read_string(*f[2], "message");
  if (!message) return std::unexpected(message.error());
  auto retryable = pj::read_bool(*f[3], "retryable");
  if (!retryable) return std::unexpected(retryable.error());
  return AppError(std::move(*code), std::move(*stage), std::move(*message), *retryable);
}

}  // namespace diagnostics
