/*
 * Dispatches a parsed Request to the work for its action and turns that work's value into JSON.
 * Runtime::execute answers connection_status without the operation lock. Every other action first
 * takes the guard from reserve_operation and returns that error while the lock is held; then
 * locked_work visits the action variant and calls one device function. answer wraps each result so
 * that errors pass through untouched and only values are converted; works that return void are
 * converted by a callable that takes no argument.
 */
#include <functional>
#include <type_traits>
#include <variant>

#include "device/restore/archive.hpp"
#include "device/restore/change_setting.hpp"
#include "device/connect/connection.hpp"
#include "device/connect/listing.hpp"
#include "device/request.hpp"
#include "device/runtime.hpp"
#include "device/setup/change_item.hpp"
#include "device/setup/screens.hpp"
#include "device/connect/usb_wifi.hpp"

namespace device {
namespace {

using diagnostics::Result;
using nlohmann::json;

// Merges the lambdas into one visitor; std::visit then picks the overload that matches the
// action's alternative.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// A work's value turned into the answer; its error passes unchanged.
template <class T, class Convert>
Result<json> answer(Result<T> result, Convert convert) {
  if (!result) return std::unexpected(std::move(result.error()));
  // A void work has nothing to hand over, so convert takes no argument; for example, connect
  // answers JSON null.
  if constexpr (std::is_void_v<T>) {
    return convert();
  } else {
    // std::invoke also accepts a member pointer such as &PairResult::serialize, which it calls on
    // the value.
    return std::invoke(convert, *result);
  }
}

// Shared by execute's lock-free path and by the visitor, so both answer the same device list.
Result<json> connection_status(Runtime& runtime) { return answer(devices(runtime), serialize_all<Device>); }

// One line per action: the call of that action's work, under the lock.
Result<json> locked_work(Runtime& runtime, const Action& action) {
  return std::visit(
      Overloaded{
          [&](const Discover&) { return answer(discover(runtime), serialize_all<Service>); },
          [&](const Devices&) { return answer(device_list(runtime), serialize_all<Device>); },
          [&](const ConnectionStatus&) { return connection_status(runtime); },  // answered before the lock
          [&](const Pair& a) { return answer(pair(runtime, a.address, a.code), &PairResult::serialize); },
          [&](const Connect& a) { return answer(connect(runtime, a.address), [] { return json(nullptr); }); },
          [&](const UsbWifi& a) {
            // The value is the endpoint text now connected, answered as a JSON string.
            return answer(usb_wifi(runtime, a.serial, a.address), [](auto& text) { return json(text); });
          },
          [&](const InspectDevice& a) { return inspect_device(runtime, a.serial); },
          [&](const ChangeSetting& a) {
            return answer(change_setting(runtime, a.expected, a.restore), [](auto& i) { return to_json(i); });
          },
          [&](const ArchiveBackup& a) {
            return answer(archive_backup(runtime, a.expected), [](auto& i) { return to_json(i); });
          },
          [&](const InspectSetup& a) {
            return answer(setup::inspect_setup(runtime, a.serial), [](auto& s) { return setup::to_json(s); });
          },
          [&](const SetupItem& a) {
            return answer(setup::change_item(runtime, a.expected, a.item, a.restore),
                          [](auto& s) { return setup::to_json(s); });
          },
          [&](const OpenAppSettings& a) {
            return answer(setup::open_app_settings(runtime, a.expected), [] { return json(nullptr); });
          },
          [&](const OpenDeveloperSettings& a) {
            return answer(setup::open_developer_settings(runtime, a.expected), [] { return json(nullptr); });
          },
      },
      action);
}

}  // namespace

Result<json> Runtime::execute(const Request& request) {
  // The device poll runs beside whoever holds the lock.
  if (std::holds_alternative<ConnectionStatus>(request.action)) return connection_status(*this);
  // While the lock is held, every other action fails here before any of its fields are looked at;
  // the tests send invalid fields and still get busy.
  auto guard = reserve_operation();
  if (!guard) return std::unexpected(guard.error());
  return locked_work(*this, request.action);  // the guard goes before the caller sees the answer
}

}  // namespace device
