#pragma once
// The companion-app checklist: whether the phone lets Ombrix+ keep running,
// as three items the page can show, apply and restore.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/inspect/inspection.hpp"
#include "device/runtime.hpp"
#include "shell/diagnostics/app_error.hpp"

namespace device::setup {

// The companion app's Android package.
inline constexpr std::string_view package = "com.ombrix.plus";

struct Item {
  std::string id;      // "system", "battery" or "background"
  std::string status;  // "done", "pending", "unknown", "unsupported", "manual" or "missing_app"
  std::string detail;  // Chinese text for the user
  bool can_apply = false;
  bool can_restore = false;

  bool operator==(const Item&) const = default;
};

struct Setup {
  Inspection inspection;
  bool installed = false;
  std::vector<Item> items;  // "system", "battery", "background"
};

// Generic objects, so their keys come out byte-wise ordered.
nlohmann::json to_json(const Item& item);
nlohmann::json to_json(const Setup& setup);

// The whole report: a fresh inspection, the installed check and the three
// items. Fails only when the inspection or the installed check fails.
diagnostics::Result<Setup> inspect_setup(Runtime& runtime, std::string_view serial);

// pm path com.ombrix.plus lists a "package:" line.
diagnostics::Result<bool> installed(const Runtime& runtime, std::string_view serial);

// The phone's current value of one companion key ("battery",
// "RUN_IN_BACKGROUND" or "RUN_ANY_IN_BACKGROUND").
diagnostics::Result<std::string> read_value(const Runtime& runtime, std::string_view serial, std::string_view key);

// One companion item ("battery" or "background"); never fails: trouble shows
// as status "unknown" with the error in the detail.
Item app_item(const Runtime& runtime, const Inspection& inspection, std::string_view id, bool installed);

// A fresh inspection of expected's phone, refused unless it is the same phone
// on the same build and the companion app is installed.
diagnostics::Result<Inspection> verify_identity(Runtime& runtime, const Inspection& expected);

}  // namespace device::setup
