#pragma once
// Builds the value of a JSON text from the parser's events, as nlohmann's own
// builder does, and notes every key that an object repeats. The object being
// built already holds its keys, so a repeat costs no set of its own; the
// last of repeated keys wins.
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/json/repeats.hpp"
#include "platform/json/strict.hpp"

namespace platform::json {

class DomBuilder {
 public:
  using json = nlohmann::json;

  // The parser's events (nlohmann's SAX interface).
  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(json::number_integer_t value) { return put(value); }
  bool number_unsigned(json::number_unsigned_t value) { return put(value); }
  bool number_float(json::number_float_t value, const json::string_t&) { return put(value); }
  bool string(json::string_t& value) { return put(std::move(value)); }
  bool binary(json::binary_t& value) { return put(json::binary(std::move(value))); }
  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool key(json::string_t& key);
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const json::exception& error);

  // After a failed parse: why, without the library's "[json.exception…]" prefix.
  const std::string& error() const { return error_; }
  Noted take() { return {std::move(root_), std::move(repeated_)}; }

 private:
  struct Open {
    json* value;
    json::object_t::iterator member{};  // object: the member being read
    // Once needed: the container among the repeats whose run holds this
    // level's step, and where in the run the step ends.
    std::size_t container = npos;
    std::size_t step_end = 0;
    // Keys already noted here, once each however often they come again.
    std::unordered_set<const std::string*> noted;
  };
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  json* place(json&& value);
  bool put(json&& value) { return place(std::move(value)) != nullptr; }
  bool open(json&& container);
  bool close();
  std::size_t container_of_innermost();
  std::size_t container_ending_at(std::size_t level);

  json root_;
  std::vector<Open> open_;  // outermost first
  // The open containers that already have their place, always the outermost ones.
  std::size_t placed_ = 0;
  Repeats repeated_;
  std::string error_;
};

}  // namespace platform::json
