#pragma once
// The two adb listings as the program's records: the phones adb knows
// ("devices -l") and the wireless-debugging services it hears on the network
// ("mdns services").
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "device/runtime.hpp"
#include "shell/diagnostics/app_error.hpp"

namespace device {

struct Device {
  std::string serial;
  std::string model;      // "_" shown as blanks; "Android 设备" when adb names none
  std::string status;     // "device", "offline", "unauthorized" or "no_permissions"
  std::string transport;  // "emulator", "wireless" or "usb"

  nlohmann::json serialize() const;
  bool operator==(const Device&) const = default;
};

struct Service {
  std::string name;
  std::string address;  // canonical endpoint text
  std::string kind;     // "pairing" or "connect"

  nlohmann::json serialize() const;
  bool operator==(const Service&) const = default;
};

// Readers of the listings' text; lines that match no rule are skipped.
std::vector<Device> read_devices(std::string_view text);
std::vector<Service> read_services(std::string_view text);

diagnostics::Result<std::vector<Device>> devices(const Runtime& runtime);
diagnostics::Result<std::vector<Service>> discover(const Runtime& runtime);

// The device list with the second listing of a phone over one transport left
// out, told apart by each online phone's identity.
diagnostics::Result<std::vector<Device>> device_list(const Runtime& runtime);

template <class Record>
nlohmann::json serialize_all(const std::vector<Record>& records) {
  auto array = nlohmann::json::array();
  for (const auto& record : records) array.push_back(record.serialize());
  return array;
}

}  // namespace device
