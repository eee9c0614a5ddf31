/*
 * Runs adb's "devices -l" and "mdns services" and turns their text into Device and Service
 * records, passing any adb error on unchanged. device_list builds on devices: it asks each online,
 * non-emulator entry for its identity and drops an entry whose (transport, identity) pair was
 * already seen.
 */
#include "device/connect/listing.hpp"

#include <set>
#include <utility>

#include "device/adb/adb.hpp"
#include "device/inspect/identity.hpp"

namespace device {

nlohmann::json Device::serialize() const {
  return nlohmann::json{{"serial", serial}, {"model", model}, {"status", status}, {"transport", transport}};
}

nlohmann::json Service::serialize() const {
  return nlohmann::json{{"name", name}, {"address", address}, {"kind", kind}};
}

diagnostics::Result<std::vector<Device>> devices(const Runtime& runtime) {
  auto text = adb(runtime, {"devices", "-l"});
  if (!text) return std::unexpected(std::move(text.error()));
  return read_devices(*text);
}

diagnostics::Result<std::vector<Service>> discover(const Runtime& runtime) {
  auto text = adb(runtime, {"mdns", "services"});
  if (!text) return std::unexpected(std::move(text.error()));
  return read_services(*text);
}

diagnostics::Result<std::vector<Device>> device_list(const Runtime& runtime) {
  auto listed = devices(runtime);
  if (!listed) return listed;
  std::set<std::pair<std::string, std::string>> seen;  // (transport, identity)
  std::vector<Device> answer;
  for (Device& entry : *listed) {
    // Only an online phone can be asked who it is; an emulator is never listed twice.
    if (entry.status == "device" && entry.transport != "emulator") {
      auto identity = read_identity(runtime, entry.serial);
      // An entry whose identity cannot be read or is not usable is kept, because nothing shows
      // that it repeats another entry.
      if (identity && usable_identity(*identity) && !seen.emplace(entry.transport, *identity).second) continue;
    }
    answer.push_back(std::move(entry));
  }
  return answer;
}

}  // namespace device
