#pragma once
// The one error value of device work and of the update lock.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace diagnostics {

struct AppError {
  std::string code;
  std::string stage;
  std::string message;
  bool retryable = false;

  AppError(std::string code, std::string stage, std::string message, bool retryable);

  // A plain validation message becomes an error; its wording picks the code.
  static AppError from(std::string_view message);

  bool operator==(const AppError&) const = default;
};

// Generic object, keys byte-wise ordered: code, message, retryable, stage.
nlohmann::json to_json(const AppError& error);

// Object (all four keys, others ignored) or array of four; see platform::json.
std::expected<AppError, std::string> read_app_error(const nlohmann::json& value);

// The value-or-error of every fallible device call.
template <class T>
using Result = std::expected<T, AppError>;

}  // namespace diagnostics
