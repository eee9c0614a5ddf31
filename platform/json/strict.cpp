/*
 * Parses text with DomBuilder after refusing inputs nlohmann's lexer would otherwise let through,
 * and reads declared structures and typed fields from the result. parse_strict runs
 * parse_noting_repeats and turns its first noted repeat into an error. The struct and field
 * readers build their errors in the usual deserializer wording through describe, invalid_type and
 * out_of_range. read_struct returns pointers into the value it was given, so that value must
 * outlive them.
 */
#include "platform/json/strict.hpp"

#include "platform/json/dom_builder.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace platform::json {
namespace {

// nlohmann's lexer stops at a NUL byte as if the input ended, and skips a
// byte order mark; neither is JSON, so both are refused before it runs.
std::optional<std::string> refuse_lexer_leniency(std::string_view text) {
  // Checked first, so a text that opens with a mark and also holds a NUL is reported for the mark.
  if (text.starts_with("\xEF\xBB\xBF")) return "expected value at line 1 column 1";
  // A NUL anywhere refuses the text, inside a string too, where the lexer would otherwise stop
  // early.
  if (text.find('\0') != std::string_view::npos) return "control character (NUL) in input";
  return std::nullopt;
}

// The value as the usual deserializer names an unexpected input.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    // For example false reads as boolean `false`; a string is shown quoted through dump.
    case json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_unsigned:
    // Signed and unsigned integers are described alike, by their digits: -5 gives integer `-5`.
    case json::value_t::number_integer: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string: return "string " + dump(value);
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

// An empty `what` adds nothing, as in read_struct's own type error.
std::string field_note(std::string_view what) {
  return what.empty() ? std::string() : " at field `" + std::string(what) + "`";
}

std::string invalid_type(const json& value, std::string_view expected, std::string_view what) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected) + field_note(what);
}

std::string out_of_range(const std::string& number, std::string_view expected, std::string_view what) {
  return "invalid value: integer `" + number + "`, expected " + std::string(expected) + field_note(what);
}

// Fields a and b give "`a`, `b`", in declaration order.
std::string one_of(const Shape& shape) {
  std::string names;
  for (const auto& field : shape.fields) {
    if (!names.empty()) names += ", ";
    names += "`" + std::string(field.name) + "`";
  }
  return names;
}

std::expected<std::vector<const json*>, std::string> read_object(const json& value, const Shape& shape) {
  // Checked before any field is looked up, so an unknown key is reported ahead of a missing one.
  if (shape.refuse_unknown) {
    for (const auto& [key, _] : value.items()) {
      bool known = std::ranges::any_of(shape.fields, [&](const Field& f) { return f.name == key; });
      if (!known) return std::unexpected("unknown field `" + key + "`, expected one of " + one_of(shape));
    }
  }
  std::vector<const json*> out;
  out.reserve(shape.fields.size());
  for (const auto& field : shape.fields) {
    auto found = value.find(field.name);
    if (found != value.end()) {
      out.push_back(&*found);
    } else if (field.optional) {
      out.push_back(nullptr);
    } else {
      return std::unexpected("missing field `" + std::string(field.name) + "`");
    }
  }
  return out;
}

std::expected<std::vector<const json*>, std::string> read_array(const json& value, const Shape& shape) {
  const auto want = shape.fields.size();
  // Short and long arrays get different wordings: for a two-field Record, [1] gives invalid length
  // 1, expected struct Record with 2 elements, and [1,2,3] gives the fewer-elements text.
  if (value.size() < want)
    return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected struct " +
                           std::string(shape.name) + " with " + std::to_string(want) + " elements");
  if (value.size() > want)
    return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
  std::vector<const json*> out;
  out.reserve(want);
  // Element i answers field i; optional flags play no part here, so an array must supply every
  // field.
  for (const auto& element : value) out.push_back(&element);
  return out;
}

}  // namespace

std::expected<Noted, std::string> parse_noting_repeats(std::string_view text) {
  // Refused before the builder runs, so the lexer never sees these inputs.
  if (auto refused = refuse_lexer_leniency(text)) return std::unexpected(*refused);
  DomBuilder builder;
  // strict refuses content after the value, and with comments not ignored a comment is refused
  // too.
  if (!json::sax_parse(text, &builder, json::input_format_t::json, /*strict=*/true, /*ignore_comments=*/false))
    return std::unexpected(builder.error());
  return builder.take();
}

std::expected<json, std::string> parse_strict(std::string_view text) {
  auto noted = parse_noting_repeats(text);
  if (!noted) return std::unexpected(noted.error());
  // Only the first repeat in text order is reported.
  if (!noted->repeated.empty()) return std::unexpected(duplicate_field(noted->repeated.first_key()));
  return std::move(noted->value);
}

std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

std::string dump(const json& value) {
  // With the replace handler, dump does not throw on invalid UTF-8 in a string.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string dump(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<std::vector<const json*>, std::string> read_struct(const json& value, const Shape& shape) {
  // Objects are read by name and arrays by position; any other value is a type error that names no
  // field.
  if (value.is_object()) return read_object(value, shape);
  if (value.is_array()) return read_array(value, shape);
  return std::unexpected(invalid_type(value, "struct " + std::string(shape.name), ""));
}

std::expected<std::string, std::string> read_string(const json& value, std::string_view what) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string", what));
  return value.get<std::string>();
}

std::expected<bool, std::string> read_bool(const json& value, std::string_view what) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean", what));
  return value.get<bool>();
}

std::expected<std::uint64_t, std::string> read_u64(const json& value, std::string_view what) {
  // The parser types every non-negative integer written without fraction or
  // exponent as unsigned; a sign, "1.0", "1e3" or an overflow land elsewhere.
  if (value.is_number_integer() && !value.is_number_unsigned())
    return std::unexpected(out_of_range(value.dump(), "u64", what));
  if (!value.is_number_unsigned()) return std::unexpected(invalid_type(value, "u64", what));
  return value.get<std::uint64_t>();
}

std::expected<std::uint32_t, std::string> read_u32(const json& value, std::string_view what) {
  // A negative integer is out of range and keeps its digits: -1 gives invalid value: integer `-1`,
  // expected u32.
  if (value.is_number_integer() && !value.is_number_unsigned())
    return std::unexpected(out_of_range(value.dump(), "u32", what));
  if (!value.is_number_unsigned()) return std::unexpected(invalid_type(value, "u32", what));
  // Read as 64 bits first, so 4294967296 is refused as out of range rather than cut down to 0.
  auto wide = value.get<std::uint64_t>();
  if (wide > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(out_of_range(std::to_string(wide), "u32", what));
  return static_cast<std::uint32_t>(wide);
}

}  // namespace platform::json
