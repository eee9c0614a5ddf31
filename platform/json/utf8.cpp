/*
 * Judges a whole text with a single Utf8Stream feed; complete() then refuses a text that ends in
 * the middle of a character.
 */
#include "platform/json/utf8.hpp"

#include "platform/json/utf8_stream.hpp"

namespace platform::json {

bool valid_utf8(std::string_view text) {
  Utf8Stream stream;
  return stream.feed(text) && stream.complete();
}

}  // namespace platform::json
