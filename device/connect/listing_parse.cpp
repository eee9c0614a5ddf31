// Reading adb's listings by word position only: the wording around the
// words is adb's own and changes between versions.
#include <algorithm>
#include <array>

#include "device/adb/adb.hpp"
#include "device/connect/listing.hpp"
#include "device/adb/socket_address.hpp"

namespace device {
namespace {

using Words = std::vector<std::string_view>;

// Covers the six C whitespace characters, so tab-separated lines and lines ending in a carriage
// return split the same way as space-separated ones.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

Words words_of(std::string_view line) {
  Words words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && blank(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !blank(line[end])) ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// Each line's words; a carriage return before the line feed goes with the blanks.
std::vector<Words> lines_of(std::string_view text) {
  std::vector<Words> lines;
  std::size_t at = 0;
  // The <= runs once more after a final line feed, giving an empty last line; empty text gives one
  // empty line. The readers' word-count checks drop these.
  while (at <= text.size()) {
    std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(words_of(text.substr(at, end - at)));
    at = end + 1;
  }
  return lines;
}

std::string status_of(std::string_view state) {
  static constexpr std::array<std::string_view, 3> states{"device", "offline", "unauthorized"};
  if (std::ranges::find(states, state) != states.end()) return std::string(state);
  if (state == "no") return "no_permissions";  // "no permissions (...)": adb lacks USB access
  return {};
}

std::string model_of(const Words& words) {
  // Only the first model: word counts. An empty value after it gives an empty model, not the
  // fallback.
  constexpr std::string_view key = "model:";
  for (std::string_view word : words) {
    if (!word.starts_with(key)) continue;
    std::string model(word.substr(key.size()));
    std::ranges::replace(model, '_', ' ');
    return model;
  }
  return "Android 设备";
}

std::string kind_of(std::string_view service) {
  if (service.find("_adb-tls-pairing") != std::string_view::npos) return "pairing";
  if (service.find("_adb-tls-connect") != std::string_view::npos) return "connect";
  return {};
}

std::string transport_of(std::string_view serial) {
  if (serial.size() >= 9 && serial.starts_with("emulator-")) return "emulator";
  // A listed socket address is wireless even when its port would fail validation elsewhere; a name
  // carrying the connect service type is wireless too.
  if (parse_socket_address(serial) || serial.find("._adb-tls-connect.") != std::string_view::npos) return "wireless";
  return "usb";
}

}  // namespace

std::vector<Device> read_devices(std::string_view text) {
  std::vector<Device> list;
  for (const Words& words : lines_of(text)) {
    // Needs a serial and a state word; states not recognised, such as recovery, drop the line.
    if (words.size() < 2) continue;
    std::string status = status_of(words[1]);
    if (status.empty()) continue;
    list.push_back(Device{std::string(words[0]), model_of(words), std::move(status), transport_of(words[0])});
  }
  return list;
}

std::vector<Service> read_services(std::string_view text) {
  std::vector<Service> list;
  for (const Words& words : lines_of(text)) {
    // Words are name, service type and address. A line missing one of them, or with an address
    // that endpoint rejects, is skipped; endpoint also supplies the canonical text.
    if (words.size() < 3) continue;
    std::string kind = kind_of(words[1]);
    if (kind.empty()) continue;
    auto address = endpoint(words[2]);
    if (!address) continue;
    list.push_back(Service{std::string(words[0]), std::move(*address), std::move(kind)});
  }
  return list;
}

}  // namespace device
