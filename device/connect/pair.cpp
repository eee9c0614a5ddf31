#include <algorithm>
#include <iterator>
#include <thread>

#include "device/adb/adb.hpp"
#include "device/connect/connection.hpp"

namespace device {
namespace {

// adb lists a phone connected through mDNS as "GUID.<service>"; its
// connection service is named by the guid, or by the guid and a suffix.
bool named_by(std::string_view name, const std::string& guid) { return name == guid || name.starts_with(guid + '.'); }

bool six_digits(std::string_view code) {
  return code.size() == 6 && std::ranges::all_of(code, [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> listed_online(const Runtime& runtime, const std::string& guid) {
  auto listed = devices(runtime);
  if (!listed) return std::nullopt;  // the pairing stands; a listing hiccup only costs this attempt
  for (const Device& entry : *listed) {
    if (entry.status == "device" && named_by(entry.serial, guid)) return entry.serial;
  }
  return std::nullopt;
}

// Finds the paired phone online or connects to it through its service.
PairResult search(const Runtime& runtime, const std::optional<std::string>& guid) {
  PairResult result;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (guid) {
      if (auto serial = listed_online(runtime, *guid)) return PairResult{.connected = true, .serial = serial};
    }
    auto found = discover(runtime);
    if (!found) {
      result.connection_error = std::move(found.error());
      return result;
    }
    result.candidates.clear();
    std::ranges::copy_if(*found, std::back_inserter(result.candidates),
                         [](const Service& service) { return service.kind == "connect"; });
    if (guid) {
      auto own = std::ranges::find_if(result.candidates,
                                      [&](const Service& service) { return named_by(service.name, *guid); });
      if (own != result.candidates.end()) {
        auto connected = connect(runtime, own->address);
        if (connected) return PairResult{.connected = true};
        result.connection_error = std::move(connected.error());
        return result;
      }
    }
    std::this_thread::sleep_for(runtime.timing.pair_search);
  }
  return result;
}

}  // namespace

diagnostics::Result<PairResult> pair(const Runtime& runtime, std::string_view address, std::string_view code) {
  auto target = endpoint(address);
  if (!target) return std::unexpected(std::move(target.error()));
  if (!six_digits(code)) return std::unexpected(diagnostics::AppError::from("请输入六位数字配对码"));
  // The code goes to standard input only: a command line is visible to every local user.
  auto said = adb(runtime, {"pair", *target}, code);
  if (!said) return std::unexpected(std::move(said.error()));
  if (said->find("Successfully paired") == std::string::npos) {
    return std::unexpected(diagnostics::AppError::from("未确认配对成功，请重新打开手机配对页面后重试"));
  }
  return search(runtime, pairing_guid(*said));
}

}  // namespace device
