/*
 * Builds an Inspection of one phone from its properties, the setting its strategy reads, its
 * restore record and the capability probe. inspect stops at the first failed adb read or unusable
 * value, in this order: model, brand, Android release, SDK level, identity, fingerprint, then the
 * strategy's current value. restore_state and the probe come last and cannot end it. capability
 * and runtime_status are derived from fields already filled, so they must follow the probe.
 */
#include "device/inspect/inspection.hpp"

#include "device/adb/adb.hpp"
#include "device/inspect/capability_probe.hpp"
#include "device/inspect/identity.hpp"
#include "device/restore/restore_state.hpp"

namespace device {

namespace {

using diagnostics::AppError;

std::unexpected<AppError> fail(std::string_view message) { return std::unexpected(AppError::from(message)); }

diagnostics::Result<std::string> property(const Runtime& runtime, std::string_view serial, const char* name) {
  return shell(runtime, serial, {"getprop", name});
}

std::string runtime_status(const Inspection& inspection) {
  // limit_confirmed needs the limit strategy and a framework limit equal to the phone's value. For
  // example, value "32" with limit 32 confirms, while a value that does not read as a number stays
  // configuration_only.
  if (inspection.strategy == "limit" && inspection.framework_limit &&
      read_decimal_u32(inspection.value) == inspection.framework_limit) {
    return "limit_confirmed";
  }
  return "configuration_only";
}

std::string capability(const Inspection& inspection) {
  if (inspection.strategy == "unsupported") return "unsupported";
  return inspection.framework_limit ? "framework_detected" : "unconfirmed";
}

}  // namespace

diagnostics::Result<Inspection> inspect(Runtime& runtime, std::string_view serial) {
  Inspection out;
  // Each pair names an Inspection member and the property copied into it.
  for (auto [field, name] : {std::pair{&out.model, "ro.product.model"}, {&out.brand, "ro.product.brand"},
                             {&out.android, "ro.build.version.release"}}) {
    auto text = property(runtime, serial, name);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }

  auto sdk = property(runtime, serial, "ro.build.version.sdk");
  if (!sdk) return std::unexpected(sdk.error());
  // The SDK level chooses the strategy below, so a value that is not a decimal number stops the
  // inspection.
  const auto level = read_decimal_u32(*sdk);
  if (!level) return fail("无法识别 Android 版本");
  out.sdk = *level;

  // The identity names the restore record, so it must be a real serial number.
  auto identity = read_identity(runtime, serial);
  if (!identity) return std::unexpected(identity.error());
  if (!usable_identity(*identity)) return fail("无法取得可靠的设备标识，不能建立恢复记录");
  out.identity = std::move(*identity);

  auto fingerprint = property(runtime, serial, "ro.build.fingerprint");
  if (!fingerprint) return std::unexpected(fingerprint.error());
  if (fingerprint->empty()) return fail("无法读取系统构建信息");
  out.fingerprint = std::move(*fingerprint);

  const Strategy strategy = strategy_for(out.sdk);
  out.strategy = strategy.name;
  out.target = strategy.target;
  // An unsupported phone gets no read, so value stays empty.
  if (out.strategy != "unsupported") {
    auto value = shell(runtime, serial, read_command(out.strategy));
    if (!value) return std::unexpected(value.error());
    out.value = std::move(*value);
    if (auto valid = validate_value(out.strategy, out.value); !valid) return std::unexpected(valid.error());
  }

  // restore_state receives the fields filled so far, so it must come after identity, fingerprint
  // and value; serial is still empty at this point.
  out.backup_status = restore_state(runtime, out);
  out.can_restore = out.backup_status == "available";

  auto probe = probe_capability(runtime, serial);
  out.framework_limit = probe.framework_limit;
  out.capability_error = std::move(probe.error);
  out.capability = capability(out);
  out.runtime_status = runtime_status(out);
  out.serial = serial;
  return out;
}

diagnostics::Result<nlohmann::json> inspect_device(Runtime& runtime, std::string_view serial) {
  auto inspection = inspect(runtime, serial);
  if (!inspection) return std::unexpected(inspection.error());
  return to_json(*inspection);
}

}  // namespace device
