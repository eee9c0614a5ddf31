#pragma once
// Shared set-up of the checklist tests: the fake phone of the inspection
// tests with the companion app installed (or not) and its settings as given.
#include <string>
#include <vector>

#include "device/setup/record.hpp"
#include "device/setup/setup.hpp"
#include "device/test_phone.hpp"

namespace device::setup::testing {

using namespace device::testing;

inline Json& app_package(Json& description) { return phone(description)["packages"]["com.ombrix.plus"]; }

// The companion app installed, not whitelisted, both app-ops at `mode`
// (empty: no entry, so the phone answers with its default mode "allow").
inline Json companion_phone(int sdk = 33, const std::string& mode = "ignore", const std::string& value = "",
                            const std::string& limit = "32") {
  Json description = phone_at(sdk, value, limit);
  app_package(description) = {{"path", "/data/app/~~Qx==/com.ombrix.plus-Zw==/base.apk"}, {"uid", 10234}};
  if (!mode.empty()) {
    phone(description)["appops"]["com.ombrix.plus"] = {
        {"RUN_IN_BACKGROUND", {{"mode", mode}, {"time", "+2h3m4s5ms"}}}, {"RUN_ANY_IN_BACKGROUND", mode}};
  }
  return description;
}

inline void set_appop(Json& description, const std::string& key, const std::string& mode) {
  phone(description)["appops"]["com.ombrix.plus"][key] = mode;
}

inline void whitelist_app(Json& description) {
  phone(description)["whitelist"].push_back("user,com.ombrix.plus,10234");
}

// The companion values as the fake phone holds them now.
inline std::string battery_of(const FakePhone& fake) {
  Json description = fake.description();
  for (const auto& line : phone(description)["whitelist"]) {
    if (line.get<std::string>().find(",com.ombrix.plus,") != std::string::npos) return "true";
  }
  return "false";
}

inline std::string appop_of(const FakePhone& fake, const std::string& key) {
  Json description = fake.description();
  const Json& modes = phone(description)["appops"]["com.ombrix.plus"];
  if (!modes.contains(key)) return "allow";
  return modes[key].is_string() ? modes[key].get<std::string>() : modes[key]["mode"].get<std::string>();
}

// What the page sends back: the inspection it was shown, read fresh.
inline Inspection shown(Runtime& runtime) { return *inspect(runtime, serial); }

inline Inspection phone_inspection(int sdk = 33) {
  return Inspection{.serial = serial, .identity = identity, .fingerprint = fingerprint_at(sdk)};
}

inline std::vector<std::vector<std::string>> writes_in(const std::vector<std::vector<std::string>>& calls) {
  std::vector<std::vector<std::string>> writes;
  for (const auto& args : calls) {
    for (const auto& word : args) {
      if (word == "set" || word == "+com.ombrix.plus" || word == "-com.ombrix.plus" || word == "put" ||
          word == "delete") {
        writes.push_back(args);
        break;
      }
    }
  }
  return writes;
}

}  // namespace device::setup::testing
