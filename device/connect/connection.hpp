#pragma once
// Wireless debugging: pairing with a phone's code, then connecting to it.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/connect/listing.hpp"
#include "device/runtime.hpp"
#include "shell/diagnostics/app_error.hpp"

namespace device {

// What became of the connection after a successful pairing. Connected: found
// in the device list (`serial` set) or through its service (`serial` empty).
// Not connected: the last discovered connection services and the error that
// ended the search, if one did.
struct PairResult {
  bool connected = false;
  std::optional<std::string> serial;
  std::vector<Service> candidates;
  std::optional<diagnostics::AppError> connection_error;

  nlohmann::json serialize() const;
};

// adb connect, then waits until the device list shows the endpoint online.
diagnostics::Result<void> connect(const Runtime& runtime, std::string_view address);

// adb pair with the code on standard input only, then a short search for the
// paired phone.
diagnostics::Result<PairResult> pair(const Runtime& runtime, std::string_view address, std::string_view code);

// The text after "[guid=" in adb's success line, if there is one.
std::optional<std::string> pairing_guid(std::string_view output);

}  // namespace device
