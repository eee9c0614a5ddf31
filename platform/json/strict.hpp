#pragma once
// Strict reading of JSON for the program's declared structures.
//
// nlohmann::json keeps the last of two equal keys silently, so repeated keys
// are caught while the text is parsed; everything read from the page, from
// the network or from disk enters through parse_strict (or, for the page's
// calls, whose readers ignore some values whole, parse_noting_repeats). The
// struct readers then take an object (keys in any order) or a positional
// array, and type their fields.
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/json/repeats.hpp"

namespace platform::json {

using nlohmann::json;

// Copying, comparing and writing a value recurse, so the reader refuses
// containers nested deeper than this; nothing the program reads comes near.
inline constexpr std::size_t max_depth = 128;

// The whole text must be one JSON value, with only JSON white space around
// it. A repeated key in any object, invalid UTF-8, trailing content or
// nesting deeper than max_depth is refused with a short English description.
std::expected<json, std::string> parse_strict(std::string_view text);

struct Noted {
  json value;  // the last of repeated keys wins
  Repeats repeated;
};

// parse_strict, except that repeated keys come back with the value instead
// of refusing it: for readers that ignore some values whole, whatever they hold.
// Noting them costs memory in proportion to the text, never to its depth.
std::expected<Noted, std::string> parse_noting_repeats(std::string_view text);

// The refusal of a repeated key: "duplicate field `key`".
std::string duplicate_field(std::string_view key);

// Compact text; non-ASCII written as UTF-8, invalid UTF-8 replaced.
std::string dump(const json& value);
std::string dump(const nlohmann::ordered_json& value);

struct Field {
  std::string_view name;
  bool optional = false;  // absent key reads as nullptr in the result
};

struct Shape {
  std::string_view name;            // "Record", "AppError", ... used in error texts
  std::vector<Field> fields;        // declaration order
  bool refuse_unknown = false;      // unknown object keys: refused or ignored
};

// Object with the shape's keys (any order) or an array of exactly the
// shape's field count in declaration order. Returns one pointer per field,
// in declaration order (nullptr for an absent optional field); they point
// into `value`, which must outlive them. Texts follow
// the usual deserializer wording: "missing field `x`", "unknown field `x`",
// "invalid type: null, expected struct Record",
// "invalid length 3, expected struct Record with 6 elements",
// "trailing characters" / "fewer elements in array".
std::expected<std::vector<const json*>, std::string> read_struct(const json& value, const Shape& shape);

// Typed field readers; `what` names the field in the error text.
std::expected<std::string, std::string> read_string(const json& value, std::string_view what);
std::expected<bool, std::string> read_bool(const json& value, std::string_view what);
// Unsigned integers only: no sign, fraction or exponent, no string.
std::expected<std::uint64_t, std::string> read_u64(const json& value, std::string_view what);
std::expected<std::uint32_t, std::string> read_u32(const json& value, std::string_view what);

}  // namespace platform::json
