/*
 * Turns checklist items and the whole setup report into JSON objects. A Setup nests the
 * inspection's JSON and then one object per item, kept in the items' order.
 */
#include "device/setup/setup.hpp"

namespace device::setup {

using nlohmann::json;

json to_json(const Item& item) {
  return json{{"id", item.id},
              {"status", item.status},
              {"detail", item.detail},
              {"can_apply", item.can_apply},
              {"can_restore", item.can_restore}};
}

json to_json(const Setup& setup) {
  json items = json::array();
  for (const Item& item : setup.items) items.push_back(to_json(item));
  return json{{"inspection", device::to_json(setup.inspection)}, {"installed", setup.installed}, {"items", items}};
}

}  // namespace device::setup
