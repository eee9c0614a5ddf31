#pragma once
// The one argument of the page's device command: an action and its fields.
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "device/inspect/inspection.hpp"
#include "platform/json/strict.hpp"

namespace device {

struct Discover {};
struct Devices {};
struct ConnectionStatus {};
struct Pair {
  std::string address;
  std::string code;
};
struct Connect {
  std::string address;
};
struct UsbWifi {
  std::string serial;
  std::string address;
};
struct InspectDevice {
  std::string serial;
};
struct ChangeSetting {
  Inspection expected;
  bool restore = false;
};
struct ArchiveBackup {
  Inspection expected;
};
struct InspectSetup {
  std::string serial;
};
struct SetupItem {
  Inspection expected;
  std::string item;
  bool restore = false;
};
struct OpenAppSettings {
  Inspection expected;
};
struct OpenDeveloperSettings {
  Inspection expected;
};

using Action = std::variant<Discover, Devices, ConnectionStatus, Pair, Connect, UsbWifi, InspectDevice,
                            ChangeSetting, ArchiveBackup, InspectSetup, SetupItem, OpenAppSettings,
                            OpenDeveloperSettings>;

struct Request {
  Action action;
};

// An object tagged by "action" or an array led by the tag. The three actions
// without fields ignore other keys, whatever their values; the others take
// exactly their fields. `repeated` are the keys the text repeated inside the
// request: "action" given twice refuses it, and so does any repeat in the
// request of an action with fields; the others go with the ignored keys.
// Texts are taken as sent: checking them is the work's business.
std::expected<Request, std::string> read_request(const nlohmann::json& value,
                                                 const platform::json::Repeats& repeated = {});

// The tag of the request's action, as the page writes it.
std::string_view action_tag(const Request& request);

}  // namespace device
