#pragma once
// Shared set-up of the inspection, change and archive tests: one fake phone
// with the phantom-process setting and the framework's limit as given.
#include <string>
#include <vector>

#include "device/test_disk.hpp"
#include "tests/support/fake_phone.hpp"

namespace device::testing {

using ombrix::test::FakePhone;
using ombrix::test::Json;

inline constexpr const char* serial = "0123456789abcdef";
inline constexpr const char* identity = "SER-0123456789abcdef";

inline std::string fingerprint_at(int sdk) {
  return "ombrix/phone/phone:" + std::to_string(sdk) + "/X1/7:user/release-keys";
}

inline Json& phone(Json& description) { return description["phones"][0]; }

// `value` "" leaves the setting unset; `limit` "" leaves the framework's limit
// out of the settings dump.
inline Json phone_at(int sdk, const std::string& value = "", const std::string& limit = "32") {
  Json description = FakePhone::usb_phone(serial, sdk);
  Json& p = phone(description);
  p["properties"]["ro.build.fingerprint"] = fingerprint_at(sdk);
  p["settings"]["global"].erase("settings_enable_monitor_phantom_procs");
  p["device_config"]["activity_manager"].erase("max_phantom_processes");
  if (!value.empty()) {
    if (sdk == 31) p["device_config"]["activity_manager"]["max_phantom_processes"] = value;
    else p["settings"]["global"]["settings_enable_monitor_phantom_procs"] = value;
  }
  p["activity_settings"] = Json::object();
  if (!limit.empty()) p["activity_settings"]["max_phantom_processes"] = limit;
  p["activity_settings"]["max_cached_processes"] = "32";
  return description;
}

// The setting as the fake phone holds it now; "null" when unset.
inline std::string setting_of(const FakePhone& fake, int sdk) {
  Json description = fake.description();
  const Json& p = phone(description);
  const Json* table = sdk == 31 ? &p["device_config"]["activity_manager"] : &p["settings"]["global"];
  const char* key = sdk == 31 ? "max_phantom_processes" : "settings_enable_monitor_phantom_procs";
  return table->contains(key) ? (*table)[key].get<std::string>() : "null";
}

inline std::vector<std::string> shell_args(std::vector<std::string> words) {
  words.insert(words.begin(), {"-s", serial, "shell"});
  return words;
}

// Answers the shell command `words` with `reply` (the fake's override rule).
inline void override_shell(const FakePhone& fake, const std::vector<std::string>& words, Json reply) {
  reply["args"] = shell_args(words);
  fake.update([&](Json& d) { d["overrides"].push_back(reply); });
}

// The n-th shell command from now (counting from 1) fails once, as a phone
// that drops off in the middle.
inline void fail_shell_call(const FakePhone& fake, int n) {
  fake.update([&](Json& d) {
    d["overrides"].push_back({{"args", {"-s", serial, "shell"}}, {"prefix", true}, {"skip", n - 1}, {"times", 1},
                              {"stderr", "error: closed"}, {"exit", 1}});
  });
}

}  // namespace device::testing
