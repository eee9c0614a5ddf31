/*
 * Converts a diagnostics record to and from JSON and checks its words. read_record_line parses one
 * line strictly and passes the value to read_record, which takes the six fields by shape but does
 * not test the words, so a caller needs valid_record as well. record_json fixes the key order that
 * write_record prints.
 */
#include "shell/diagnostics/record.hpp"

#include "platform/json/strict.hpp"
#include "shell/diagnostics/vocabulary.hpp"

namespace diagnostics {

bool valid_record(const Record& record) {
  namespace v = vocabulary;
  // Each word must equal a vocabulary entry byte for byte; time and duration_ms are not checked
  // here, so any 64-bit value passes.
  return v::contains(v::operations, record.operation) && v::contains(v::results, record.result) &&
         v::contains(v::codes, record.code) && v::contains(v::stages, record.stage);
}

nlohmann::ordered_json record_json(const Record& record) {
  nlohmann::ordered_json out;
  out["time"] = record.time;
  out["operation"] = record.operation;
  out["result"] = record.result;
  out["code"] = record.code;
  out["stage"] = record.stage;
  out["duration_ms"] = record.duration_ms;
  return out;
}

std::string write_record(const Record& record) {
  return platform::json::dump(record_json(record));
}

std::expected<Record, std::string> read_record(const nlohmann::json& value) {
  namespace pj = platform::json;
  // The field order of the shape fixes the order of f below and of the six elements when the value
  // is an array; the tests show an object may give its keys in any order.
  static const pj::Shape shape{
      "Record", {{"time"}, {"operation"}, {"result"}, {"code"}, {"stage"}, {"duration_ms"}}};
  auto fields = pj::read_struct(value, shape);
  if (!fields) return std::unexpected(fields.error());
  const auto& f = *fields;
  Record record;
  auto time = pj::read_u64(*f[0], "time");
  if (!time) return std::unexpected(time.error());
  record.time = *time;
  // The indexes i + 1 into f and shape.fields line up with words only while the shape keeps time
  // first and the four words next, in this order.
  std::string* words[] = {&record.operation, &record.result, &record.code, &record.stage};
  for (std::size_t i = 0; i < 4; ++i) {
    auto word = pj::read_string(*f[i + 1], shape.fields[i + 1].name);
    if (!word) return std::unexpected(word.error());
    *words[i] = std::move(*word);
  }
  auto duration = pj::read_u64(*f[5], "duration_ms");
  if (!duration) return std::unexpected(duration.error());
  record.duration_ms = *duration;
  return record;
}

std::expected<Record, std::string> read_record_line(std::string_view line) {
  auto value = platform::json::parse_strict(line);
  if (!value) return std::unexpected(value.error());
  return read_record(*value);
}

}  // namespace diagnostics
