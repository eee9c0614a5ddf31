/*
 * Applies or restores one checklist item and answers with a fresh checklist. "system" is handed to
 * change_setting; any other item runs through change_companion, which checks the item name and the
 * phone, then loads the item's record or, on a first apply, saves every key's current value first.
 * plan reads all keys and refuses the item if any holds neither its original nor its applied
 * value. carry_out writes each differing key between a fresh identity check and read and a
 * confirming read-back.
 */
#include "device/setup/change_item.hpp"

#include <vector>

#include "device/restore/change_setting.hpp"
#include "device/setup/keys.hpp"
#include "device/setup/record.hpp"

namespace device::setup {
namespace {

using diagnostics::AppError;

std::unexpected<AppError> fail(std::string_view message) { return std::unexpected(AppError::from(message)); }

// One key's step of the change: what the phone held when the plan was made
// and what the change puts there.
struct Step {
  std::string key;
  std::string value;
  std::string wanted;
};

// The values before the first apply, on disk before anything is written.
diagnostics::Result<Record> keep_originals(const Runtime& runtime, const Inspection& current, std::string_view item,
                                           const std::vector<std::string>& keys, Disk& disk) {
  Record record{.identity = current.identity, .fingerprint = current.fingerprint};
  for (const auto& key : keys) {
    auto value = read_value(runtime, current.serial, key);
    if (!value) return std::unexpected(value.error());
    record.original.emplace(key, std::move(*value));
  }
  // The save comes before any write, so a failed save returns with the phone untouched.
  if (auto saved = save_record(runtime, current, item, record, disk); !saved) return std::unexpected(saved.error());
  return record;
}

// Every key is checked before the first write, so a phone changed elsewhere
// is left exactly as it is.
diagnostics::Result<std::vector<Step>> plan(const Runtime& runtime, const Inspection& current, const Record& record,
                                            const std::vector<std::string>& keys, bool restore) {
  std::vector<Step> steps;
  for (const auto& key : keys) {
    const auto saved = record.original.find(key);
    if (saved == record.original.end()) return fail("恢复记录缺少原值");
    auto value = read_value(runtime, current.serial, key);
    if (!value) return std::unexpected(value.error());
    const std::string applied(applied_value(key));
    // With original "ignore" and applied "allow", a live "deny" refuses the whole item before any
    // key is written.
    if (*value != saved->second && *value != applied) return fail("设置已在外部改变，已停止操作，请重新检测并人工核对");
    steps.push_back(Step{key, std::move(*value), restore ? saved->second : applied});
  }
  return steps;
}

// Just before the write the phone must still be the same one on the same
// build, holding the value the plan saw.
diagnostics::Result<void> carry_out(Runtime& runtime, const Inspection& current, const Step& step) {
  if (auto same = verify_identity(runtime, current); !same) return std::unexpected(same.error());
  auto now = read_value(runtime, current.serial, step.key);
  if (!now) return std::unexpected(now.error());
  // The plan's read may be stale by now; a value changed since then stops this key and every later
  // one.
  if (*now != step.value) return fail("设置刚刚发生变化，请重新检测");
  if (auto written = write(runtime, current.serial, step.key, step.wanted); !written) return written;
  auto back = read_value(runtime, current.serial, step.key);
  if (!back) return std::unexpected(back.error());
  // Returning here leaves the record as it is, so the originals stay available for a restore.
  if (*back != step.wanted) {
    return std::unexpected(
        AppError("readback_mismatch", "readback", "写入后未确认设置生效，原值记录已保留，请重新检测", true));
  }
  return {};
}

diagnostics::Result<Setup> change_companion(Runtime& runtime, const Inspection& expected, std::string_view item,
                                            bool restore, Disk& disk) {
  auto item_keys = keys(item);
  if (!item_keys) return std::unexpected(item_keys.error());
  auto current = verify_identity(runtime, expected);
  if (!current) return std::unexpected(current.error());
  auto record = read_record(runtime, *current, item);
  if (!record) return std::unexpected(record.error());
  if (!*record) {
    if (restore) return fail("本机没有后台设置恢复记录");
    auto kept = keep_originals(runtime, *current, item, *item_keys, disk);
    if (!kept) return std::unexpected(kept.error());
    *record = std::move(*kept);
  }
  auto steps = plan(runtime, *current, **record, *item_keys, restore);
  if (!steps) return std::unexpected(steps.error());
  for (const Step& step : *steps) {
    // Keys already at their wanted value are skipped, so an apply repeated after a partial failure
    // writes only the rest.
    if (step.value == step.wanted) continue;
    if (auto done = carry_out(runtime, *current, step); !done) return std::unexpected(done.error());
  }
  return inspect_setup(runtime, current->serial);
}

}  // namespace

diagnostics::Result<Setup> change_item(Runtime& runtime, const Inspection& expected, std::string_view item,
                                       bool restore, Disk& disk) {
  if (item == "system") {
    // Errors of the setting change pass through unchanged; on success the checklist is inspected
    // again by serial.
    if (auto changed = change_setting(runtime, expected, restore, disk); !changed) {
      return std::unexpected(changed.error());
    }
    return inspect_setup(runtime, expected.serial);
  }
  return change_companion(runtime, expected, item, restore, disk);
}

}  // namespace device::setup
