/*
 * Builds one companion checklist item from its restore record and each key's live value: done when
 * every key holds its applied value, pending otherwise. A missing app gives a missing_app item,
 * and any read failure gives an unknown item with the error's message and code. A key whose live
 * value matches neither its recorded original nor its applied value counts as changed on the
 * phone, so read_item stops with an error and app_item shows it as unknown.
 */
#include <vector>

#include "device/setup/keys.hpp"
#include "device/setup/record.hpp"
#include "device/setup/setup.hpp"

namespace device::setup {
namespace {

using diagnostics::AppError;

std::string label_of(std::string_view key) { return key == "battery" ? "电池优化白名单" : std::string(key); }

std::string shown(std::string_view value) {
  if (value == "default") return "系统默认";
  if (value == "false") return "未加入";
  if (value == "allow") return "允许";
  if (value == "true") return "已加入";
  return std::string(value);
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  // The separator goes only between parts: {"a","b"} with "；" gives "a；b", and no parts give an
  // empty string.
  for (const auto& part : parts) text += (text.empty() ? "" : std::string(separator)) + part;
  return text;
}

// The item as the phone and the record show it, or the first trouble met.
diagnostics::Result<Item> read_item(const Runtime& runtime, const Inspection& inspection, std::string_view id) {
  auto record = read_record(runtime, inspection, id);
  if (!record) return std::unexpected(record.error());
  auto item_keys = keys(id);
  if (!item_keys) return std::unexpected(item_keys.error());
  Item item{.id = std::string(id)};
  bool all_done = true;
  std::vector<std::string> parts;
  for (const std::string& key : *item_keys) {
    auto value = read_value(runtime, inspection.serial, key);
    if (!value) return std::unexpected(value.error());
    all_done = all_done && *value == applied_value(key);
    // Only keys present in the record can enable restore, and reaching the assignment means the
    // live value is still the original or the applied one.
    if (*record && (*record)->original.contains(key)) {
      if (*value != (*record)->original.at(key) && *value != applied_value(key)) {
        return std::unexpected(AppError::from("设置已在手机上改变，停止自动修改与恢复，请先人工核对"));
      }
      item.can_restore = true;
    }
    parts.push_back(label_of(key) + "：" + shown(*value));
  }
  item.status = all_done ? "done" : "pending";
  item.detail = joined(parts, "；");
  item.can_apply = !all_done;
  return item;
}

}  // namespace

Item app_item(const Runtime& runtime, const Inspection& inspection, std::string_view id, bool installed) {
  if (!installed) {
    return Item{.id = std::string(id),
                .status = "missing_app",
                .detail = "未检测到 Ombrix+，请先在手机安装并打开 Ombrix+，再重新检测。"};
  }
  auto item = read_item(runtime, inspection, id);
  if (item) return *item;
  return Item{.id = std::string(id),
              .status = "unknown",
              .detail = item.error().message + "（" + item.error().code + "）。可打开手机设置检查。"};
}

}  // namespace device::setup
