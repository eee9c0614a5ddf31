/*
 * Tests AppError in three parts: the keyword rules of from(), the exact compact text that to_json
 * gives through platform::json::dump, and which object and array inputs read_app_error accepts.
 * For each refused input, the exact error text is checked.
 */
#include "shell/diagnostics/app_error.hpp"

#include <gtest/gtest.h>

#include "platform/json/strict.hpp"

using diagnostics::AppError;

TEST(AppErrorFrom, FirstKeywordDecidesTheCode) {
  struct Case { const char* message; const char* code; };
  // The third message holds two keywords; it gets invalid_input because that entry comes earlier
  // in the keyword table. The empty message matches nothing and falls back to state_conflict.
  const Case cases[] = {
      {"恢复记录无效，请重试。", "backup_conflict"},
      {"地址无效。", "invalid_input"},
      {"请输入配对码，另一项操作正在进行。", "invalid_input"},
      {"另一项操作正在进行。", "busy"},
      {"此系统版本尚未适配。", "unsupported"},
      {"设备状态已变化。", "state_conflict"},
      {"", "state_conflict"},
  };
  for (const auto& c : cases) {
    AppError error = AppError::from(c.message);
    EXPECT_EQ(error.code, c.code) << c.message;
    EXPECT_EQ(error.stage, "validation");
    EXPECT_EQ(error.message, c.message);
    EXPECT_FALSE(error.retryable) << "even \"busy\" from a message is not retryable";
  }
}

TEST(AppErrorJson, WritesSortedCompactObject) {
  // The keys come out sorted byte-wise, not in the order to_json lists them. The second case shows
  // that non-ASCII message text is written as is, not escaped.
  EXPECT_EQ(platform::json::dump(diagnostics::to_json(AppError("busy", "validation", "x", true))),
            R"({"code":"busy","message":"x","retryable":true,"stage":"validation"})");
  EXPECT_EQ(platform::json::dump(diagnostics::to_json(AppError("busy", "validation", "设备", false))),
            R"({"code":"busy","message":"设备","retryable":false,"stage":"validation"})");
}

TEST(AppErrorJson, ReadsObjectOrFourElementArrayOnly) {
  auto read = [](const char* text) { return diagnostics::read_app_error(*platform::json::parse_strict(text)); };

  // The order of keys in the input does not matter, and the unknown key extra is skipped.
  auto object = read(R"({"stage":"connect","code":"not_connected","message":"x","retryable":false,"extra":1})");
  ASSERT_TRUE(object) << object.error();
  EXPECT_EQ(*object, AppError("not_connected", "connect", "x", false));
  auto array = read(R"(["busy","validation","x",true])");
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(*array, AppError("busy", "validation", "x", true));

  struct Case { const char* text; const char* error; };
  // Arrays must have exactly four elements, checked before any field, and values are never
  // coerced: the string "true" is refused as a boolean. Each refusal names the field at fault.
  const Case refused[] = {
      {R"({"stage":"connect","code":"not_connected","message":"x"})", "missing field `retryable`"},
      {R"(["busy","validation","x"])", "invalid length 3, expected struct AppError with 4 elements"},
      {R"(["busy","validation","x",true,1])", "invalid length 5, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct AppError"},
      {R"({"code":"busy","stage":"validation","message":"x","retryable":"true"})",
       "invalid type: string \"true\", expected a boolean at field `retryable`"},
      {R"({"code":1,"stage":"validation","message":"x","retryable":true})",
       "invalid type: integer `1`, expected a string at field `code`"},
  };
  for (const auto& c : refused) {
    auto r = read(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_FALSE(platform::json::parse_strict(R"({"code":"a","code":"b","stage":"s","message":"m","retryable":true})"))
      << "a repeated key is refused while parsing";
}
