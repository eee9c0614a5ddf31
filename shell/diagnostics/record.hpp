#pragma once
// One entry of the diagnostics log and the source of every analytics event.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace diagnostics {

struct Record {
  std::uint64_t time = 0;  // seconds since the Unix epoch
  std::string operation;
  std::string result;
  std::string code;
  std::string stage;
  std::uint64_t duration_ms = 0;

  bool operator==(const Record&) const = default;
};

// Every word of the record is one of its closed vocabulary.
bool valid_record(const Record& record);

// Compact JSON object, keys in declared order.
std::string write_record(const Record& record);
nlohmann::ordered_json record_json(const Record& record);

// Strict readers: one log line (text), or an already parsed JSON value.
std::expected<Record, std::string> read_record_line(std::string_view line);
std::expected<Record, std::string> read_record(const nlohmann::json& value);

}  // namespace diagnostics
