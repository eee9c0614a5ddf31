/*
 * Reads and writes the service's acknowledgement of a submission. read_receipt leaves the strict
 * parsing and shape checking to platform::json and only then takes the id as a string. Any error
 * is returned as the helper's own message.
 */
#include "telemetry/feedback/receipt.hpp"

#include "platform/json/strict.hpp"

namespace feedback {

std::expected<Receipt, std::string> read_receipt(std::string_view body) {
  namespace pj = platform::json;
  auto value = pj::parse_strict(body);
  if (!value) return std::unexpected(value.error());
  static const pj::Shape shape{"Receipt", {{"id"}}, false};
  auto fields = pj::read_struct(*value, shape);
  if (!fields) return std::unexpected(fields.error());
  // The fields come back in shape order, whichever form the body took, so index 0 is "id".
  auto id = pj::read_string(*(*fields)[0], "id");
  if (!id) return std::unexpected(id.error());
  return Receipt{std::move(*id)};
}

std::string write_receipt(const Receipt& receipt) {
  return platform::json::dump(nlohmann::json{{"id", receipt.id}});
}

}  // namespace feedback
