/*
 * Builds the "system" checklist item. setting_item judges from the inspection alone. From
 * switch_level on, system_item lets decide_by_switch overwrite the status, detail and can_apply,
 * while can_restore stays as setting_item set it. read_monitor_switch reads the global setting and
 * falls back to the feature-flag property when the setting is unset.
 */
#include "device/setup/system_item.hpp"

#include "device/adb/adb.hpp"

namespace device::setup {
namespace {

// Serves both as the global setting's name and as the suffix of the override property.
constexpr std::string_view monitor_key = "settings_enable_monitor_phantom_procs";

// Only these two statuses allow writing; any other status, such as "external_change" or
// "system_changed", counts as a conflict.
bool record_fits(const Inspection& inspection) {
  return inspection.backup_status == "available" || inspection.backup_status == "none";
}

std::string platform_of(const Inspection& inspection) {
  return "Android " + inspection.android + " / API " + std::to_string(inspection.sdk);
}

std::string value_status(const Inspection& inspection) {
  // An exact string comparison: for example, value "null" against target "false" is pending.
  return inspection.value == inspection.target ? "done" : "pending";
}

// What the inspection alone says, for every API level.
Item setting_item(const Inspection& inspection) {
  Item item{.id = "system", .can_restore = inspection.can_restore};
  // The order decides: unsupported first, then unconfirmed capability, then a record conflict.
  // Only the last branch can set can_apply.
  if (inspection.strategy == "unsupported") {
    item.status = "unsupported";
    item.detail = platform_of(inspection) + " 尚无适配的自动方案，请按手机系统提供的设置操作。";
  } else if (inspection.capability != "framework_detected") {
    item.status = "unknown";
    item.detail = "未确认系统能力，停止自动修改。";
  } else if (!record_fits(inspection)) {
    item.status = value_status(inspection);
    item.detail = "恢复记录存在冲突，请先核对并归档旧记录。";
  } else {
    item.status = value_status(inspection);
    item.detail = std::string(inspection.strategy == "limit" ? "放宽子进程数量上限" : "关闭幻影进程监控") +
                  "；当前值 " + inspection.value;
    // True only when the value still differs, so a done item never offers an apply.
    item.can_apply = inspection.value != inspection.target;
  }
  return item;
}

// From API level 34 the developer options' switch decides: the phone may
// limit child processes whatever the inspection's strategy.
void decide_by_switch(Item& item, const Inspection& inspection, const std::optional<std::string>& monitor_switch) {
  const std::string platform = platform_of(inspection);
  const auto set = [&](std::string_view status, std::string detail, bool can_apply) {
    item.status = status;
    item.detail = std::move(detail);
    item.can_apply = can_apply;
  };
  const auto with_note = [&](std::string_view note) {
    return platform + "：" + std::string(note) + "。也可在手机开发者选项开启「停用/停止限制子进程」。";
  };
  const bool monitor_ready = inspection.strategy == "monitor" && inspection.capability == "framework_detected";
  // A missing framework limit wins even over a switch that reads off, as the NoLimit34EvenWhenOff
  // case shows.
  if (!inspection.framework_limit) {
    set("unknown",
        platform + "：尚未确认本机子进程管理能力。请打开手机开发者选项，查找「停用/停止限制子进程」并核对；"
                   "不要修改「后台进程限制」。",
        false);
  } else if (!monitor_switch) {
    set("unknown", platform + "：未能确认子进程监控状态。请在手机开发者选项检查「停用/停止限制子进程」，再重新检测。",
        false);
  } else if (*monitor_switch == "false") {
    set("done", with_note("已回读：幻影进程监控已关闭"), false);
  } else if (monitor_ready && record_fits(inspection)) {
    set("pending", with_note("当前仍启用幻影进程监控，可在电脑一键解除；修改前备份原值，完成后回读"), true);
  } else if (monitor_ready) {
    set("unknown", with_note("恢复记录存在冲突，请先核对并归档旧记录，停止自动修改"), false);
  } else {
    set("manual", with_note("当前版本尚未适配电脑自动写入，请在手机开启后重新检测"), false);
  }
}

}  // namespace

std::optional<std::string> read_monitor_switch(const Runtime& runtime, std::string_view serial) {
  auto setting = shell(runtime, serial, {"settings", "get", "global", std::string(monitor_key)});
  if (!setting) return std::nullopt;
  // Only the exact words count, so a setting of "0" gives nothing rather than a guess.
  if (*setting == "true" || *setting == "false") return *setting;
  if (*setting != "null") return std::nullopt;
  // Unset, the switch follows the feature flag, whose default is on.
  auto flag = shell(runtime, serial, {"getprop", "persist.sys.fflag.override." + std::string(monitor_key)});
  if (!flag) return std::nullopt;
  // An empty property means no override, so the switch takes the flag's default and reads as on.
  if (flag->empty()) return "true";
  if (*flag == "true" || *flag == "false") return *flag;
  return std::nullopt;
}

Item system_item(const Inspection& inspection, const std::optional<std::string>& monitor_switch) {
  Item item = setting_item(inspection);
  // Below switch_level the monitor_switch argument is never read.
  if (inspection.sdk >= switch_level) decide_by_switch(item, inspection, monitor_switch);
  return item;
}

}  // namespace device::setup
