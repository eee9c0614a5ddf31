/*
 * Answers the fake adb's own commands from a JSON description that each call reads and may change.
 * host_command dispatches on the first command word. devices and mdns list entries from "phones"
 * and "services"; connect and pair add phones or change which are listed; tcpip, usb and shell
 * choose one target phone and pass the shell words to phone_command. All state lives in the
 * description, such as listed_after counters, the listed and tcpip flags, and phones added by
 * connect or pairing. A later call given the same description therefore sees earlier changes.
 */
#include <cctype>
#include <cstdio>
#include <sstream>
#include <variant>
#include <algorithm>

#include "call.hpp"

namespace fake_adb {
namespace {

// Creates an empty "phones" array when missing, so callers can loop or push without checking; this
// writes to the description even for listing commands.
Json& phones(Json& description) {
  if (!description.contains("phones")) description["phones"] = Json::array();
  return description["phones"];
}

// Returns the first phone whose serial matches; phones without a serial compare as the empty
// string.
Json* find_phone(Json& description, const std::string& serial) {
  for (Json& phone : phones(description)) {
    if (phone.value("serial", "") == serial) return &phone;
  }
  return nullptr;
}

// The phone object that holds the data of `phone` (a second transport of one
// phone names the first with "same_as").
Json& data_of(Json& description, Json& phone) {
  // If "same_as" names no phone, the phone keeps its own data.
  if (phone.contains("same_as")) {
    if (Json* target = find_phone(description, phone["same_as"].get<std::string>())) return *target;
  }
  return phone;
}

// Phones are listed unless "listed" is false; connect sets it back to true.
bool listed(const Json& phone) { return phone.value("listed", true); }

// A phone or service hidden for its first N listings counts them down.
bool visible_now(Json& entry) {
  // Each call counts as one listing. For example, listed_after 2 hides the entry twice (2 becomes
  // 1, then 0) and shows it on the third call.
  const int wait = entry.value("listed_after", 0);
  if (wait <= 0) return true;
  entry["listed_after"] = wait - 1;
  return false;
}

// Every non-alphanumeric byte becomes '_', so "Pixel 7 Pro" becomes "Pixel_7_Pro".
std::string model_word(const std::string& model) {
  std::string word = model;
  for (char& c : word) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return word;
}

// The serial is left-justified to 22 columns. Names of 22 or more characters bypass the buffer and
// are used whole, so the 64-byte buffer only ever holds a shorter name.
std::string listing_line(const Json& phone) {
  char serial[64];
  const std::string name = phone.value("serial", "");
  std::snprintf(serial, sizeof serial, "%-22s", name.c_str());
  std::string line = (name.size() >= 22 ? name : std::string(serial)) + " " + phone.value("state", "device");
  if (const std::string usb = phone.value("usb", ""); !usb.empty()) line += " " + usb;
  if (const std::string product = phone.value("product", ""); !product.empty()) line += " product:" + product;
  if (const std::string model = phone.value("model", ""); !model.empty()) line += " model:" + model_word(model);
  if (const std::string device = phone.value("device", ""); !device.empty()) line += " device:" + device;
  // A phone with no transport_id is shown with 1.
  line += " transport_id:" + std::to_string(phone.value("transport_id", 1));
  return line;
}

// The long form uses listing_line; the short form is serial, tab, state. Raw "listing_lines"
// follow the phones, and a blank line ends the output.
Reply devices(Json& description, bool long_form) {
  std::string out = "List of devices attached\n";
  for (Json& phone : phones(description)) {
    // Unlisted phones are skipped before visible_now, so their listed_after counter does not count
    // down.
    if (!listed(phone) || !visible_now(phone)) continue;
    out += (long_form ? listing_line(phone) : phone.value("serial", "") + "\t" + phone.value("state", "device")) + "\n";
  }
  if (description.contains("listing_lines")) {
    for (const auto& line : description["listing_lines"]) out += line.get<std::string>() + "\n";
  }
  return Reply::ok(out + "\n");
}

Reply mdns(Json& description, const Call& call) {
  // With "mdns" false the command is answered as if it did not exist.
  if (!description.value("mdns", true)) return Reply::fail("adb: unknown command mdns\n");
  if (call.command.size() < 2 || call.command[1] != "services") return Reply::fail("adb: usage: adb mdns services\n");
  std::string out = "List of discovered mdns services\n";
  if (description.contains("services")) {
    for (Json& service : description["services"]) {
      if (!visible_now(service)) continue;
      out += service.value("name", "") + "\t" + service.value("service", "") + "\t" +
             service.value("address", "") + "\n";
    }
  }
  // Unlike devices, this output has no closing blank line.
  return Reply::ok(out);
}

// Phones without an id count as 0; ids 1 and 3 give 4.
int next_transport_id(Json& description) {
  int highest = 0;
  for (const Json& phone : phones(description)) highest = std::max(highest, phone.value("transport_id", 0));
  return highest + 1;
}

std::string connect_failure(const std::string& address, const std::string& why) {
  return "failed to connect to '" + address + "': " + why + "\n";
}

Reply connect(Json& description, const Call& call) {
  if (call.command.size() != 2) return Reply::fail("adb: usage: adb connect HOST[:PORT]\n");
  const std::string& address = call.command[1];
  // A known serial comes first. An already listed phone answers "already connected", while an
  // unlisted one follows its configured "connect" outcome, which defaults to succeeding and
  // listing it again.
  if (Json* phone = find_phone(description, address)) {
    if (listed(*phone)) return Reply::ok("already connected to " + address + "\n");
    const std::string result = phone->value("connect", "ok");
    // Connect failures are returned through Reply::ok, so callers must read the text to tell
    // failure from success.
    if (result == "refused") return Reply::ok(connect_failure(address, "Connection refused"));
    if (result == "unreachable") return Reply::ok(connect_failure(address, "No route to host"));
    if (result == "timeout") return Reply::ok(connect_failure(address, "Connection timed out"));
    (*phone)["listed"] = true;
    return Reply::ok("connected to " + address + "\n");
  }
  for (Json& phone : phones(description)) {
    // A phone in tcpip mode whose tcpip_address matches gains a new Wi-Fi entry. It shares the
    // phone's data through same_as and stays hidden for wifi_listed_after listings. A second
    // connect finds that entry by serial and answers "already connected".
    if (phone.value("tcpip", false) && phone.value("tcpip_address", "") == address) {
      Json wifi{{"serial", address}, {"transport", "wifi"}, {"state", "device"},
                {"product", phone.value("product", "")}, {"model", phone.value("model", "")},
                {"device", phone.value("device", "")}, {"transport_id", next_transport_id(description)},
                {"same_as", phone.value("serial", "")}, {"listed_after", phone.value("wifi_listed_after", 0)}};
      phones(description).push_back(std::move(wifi));
      return Reply::ok("connected to " + address + "\n");
    }
  }
  return Reply::ok(connect_failure(address, "Connection refused"));
}

// Appends each item under `key` in `additions` to the description's array of that name, creating
// it if needed; an absent key changes nothing.
void append_all(Json& description, const Json& additions, const char* key) {
  if (!additions.contains(key)) return;
  if (!description.contains(key)) description[key] = Json::array();
  for (const auto& item : additions[key]) description[key].push_back(item);
}

Reply pair(Json& description, const Call& call) {
  Reply reply;
  if (!description.value("pair", true)) return Reply::fail("adb: unknown command pair\n");
  if (call.command.size() != 2) return Reply::fail("adb: usage: adb pair HOST[:PORT] [PAIRING CODE]\n");
  const std::string& address = call.command[1];
  // The pairing code is the first line of standard input; empty input gives an empty code.
  const std::string code = call.input.substr(0, call.input.find('\n'));
  const Json* entry = nullptr;
  if (description.contains("pairing") && description["pairing"].contains(address)) entry = &description["pairing"][address];
  if (entry == nullptr) {
    // Nothing listens there. adb 34's server can end with the failed pairing
    // client, and every Wi-Fi transport it held with it: the fake always does.
    reply.err += "error: protocol fault (couldn't read status message): Success\n";
    reply.exit = 1;
    for (Json& phone : phones(description)) {
      const std::string transport = phone.value("transport", "usb");
      // Phones with no transport count as USB and stay listed.
      if (transport == "wifi" || transport == "mdns") phone["listed"] = false;
    }
    description["daemon_notice"] = true;
  } else if (entry->value("code", "") != code) {
    reply.out += "Failed: Wrong password or connection was dropped.\n";
    reply.exit = 1;
  } else {
    reply.out += "Successfully paired to " + address;
    if (entry->contains("guid")) reply.out += " [guid=" + (*entry)["guid"].get<std::string>() + "]";
    reply.out += "\n";
    // Phones and services from on_success are appended, so later listings and connects see them.
    if (entry->contains("on_success")) {
      const Json additions = (*entry)["on_success"];
      append_all(description, additions, "phones");
      append_all(description, additions, "services");
    }
  }
  return reply;
}

// The phone an "-s" command talks to, or the reason adb gives up.
std::variant<Json*, Reply> target(Json& description, const Call& call) {
  Json* phone = nullptr;
  if (call.serial) {
    phone = find_phone(description, *call.serial);
    if (phone == nullptr || !listed(*phone)) return Reply::fail("adb: device '" + *call.serial + "' not found\n");
  } else {
    std::vector<Json*> online;
    for (Json& each : phones(description)) {
      // Listed phones count here whatever their state or listed_after, so an unauthorized phone
      // still makes "more than one device".
      if (listed(each)) online.push_back(&each);
    }
    if (online.empty()) return Reply::fail("adb: no devices/emulators found\n");
    if (online.size() > 1) return Reply::fail("adb: more than one device/emulator\n");
    phone = online.front();
  }
  const std::string state = phone->value("state", "device");
  if (state == "device") return phone;
  if (state == "unauthorized") {
    return Reply::fail(
        "adb: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n"
        "Try 'adb kill-server' if that seems wrong.\nOtherwise check for a confirmation dialog on your device.\n");
  }
  if (state == "offline") return Reply::fail("adb: device offline\n");
  if (state.starts_with("no permissions")) {
    return Reply::fail("adb: insufficient permissions for device: user in plugdev group; are your udev rules wrong?\n");
  }
  return Reply::fail("adb: device is " + state + "\n");
}

// command[0] is skipped, and quotes are not honoured: {"shell", "echo 'a b'"} yields echo, 'a and
// b'.
std::vector<std::string> shell_words(const std::vector<std::string>& command) {
  // adb joins the arguments with blanks and the phone's shell splits them again.
  std::string joined;
  for (std::size_t i = 1; i < command.size(); ++i) joined += (i > 1 ? " " : "") + command[i];
  std::istringstream in(joined);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

Reply on_phone(Json& description, const Call& call) {
  auto found = target(description, call);
  if (auto* reply = std::get_if<Reply>(&found)) return *reply;
  Json& phone = *std::get<Json*>(found);
  const std::string& verb = call.command[0];
  if (verb == "tcpip") {
    if (call.command.size() != 2) return Reply::fail("adb: usage: adb tcpip PORT\n");
    // The flag goes on the data phone, so any transport of that phone switches it, and connect
    // then looks at that phone's flag.
    data_of(description, phone)["tcpip"] = true;
    return Reply::ok("restarting in TCP mode port: " + call.command[1] + "\n");
  }
  if (verb == "usb") {
    data_of(description, phone)["tcpip"] = false;
    return Reply::ok("restarting in USB mode\n");
  }
  const auto words = shell_words(call.command);
  // "adb shell" with nothing after it is refused.
  if (words.empty()) return Reply::fail("adb: interactive shell is not supported by the fake\n");
  Reply reply = phone_command(data_of(description, phone), words);
  // With shell_v2 false the reply's exit is forced to 0, whatever the phone command returned.
  if (!data_of(description, phone).value("shell_v2", true)) reply.exit = 0;
  return reply;
}

}  // namespace

Reply host_command(Json& description, const Call& call) {
  // With no command word the version and usage text come back as a failure.
  if (call.command.empty()) return Reply::fail("Android Debug Bridge version 1.0.41\n(usage text)\n");
  const std::string& verb = call.command[0];
  // "-l" is recognized only as the second word.
  if (verb == "devices") return devices(description, call.command.size() > 1 && call.command[1] == "-l");
  if (verb == "mdns") return mdns(description, call);
  if (verb == "connect") return connect(description, call);
  if (verb == "pair") return pair(description, call);
  if (verb == "tcpip" || verb == "usb" || verb == "shell") return on_phone(description, call);
  if (verb == "version") return Reply::ok("Android Debug Bridge version 1.0.41\nVersion 29.0.6-fake\n");
  // Server commands do nothing and succeed with empty output.
  if (verb == "start-server" || verb == "kill-server") return Reply::ok("");
  return Reply::fail("adb: unknown command " + verb + "\n");
}

}  // namespace fake_adb
