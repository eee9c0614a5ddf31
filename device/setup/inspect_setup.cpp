/*
 * Builds the checklist report and rechecks a phone before a change. inspect_setup fails only when
 * the inspection or the installed check fails. It then adds the system item, reading the monitor
 * switch only at or above switch_level, and the battery and background items, which carry their
 * own read failures. verify_identity inspects again by serial and refuses a changed identity or
 * fingerprint, or a missing package.
 */
#include "device/setup/setup.hpp"
#include "device/setup/system_item.hpp"

namespace device::setup {

diagnostics::Result<Setup> inspect_setup(Runtime& runtime, std::string_view serial) {
  auto inspection = inspect(runtime, serial);
  if (!inspection) return std::unexpected(inspection.error());
  auto present = installed(runtime, serial);
  if (!present) return std::unexpected(present.error());
  std::optional<std::string> monitor_switch;
  // Below switch_level, monitor_switch stays empty, so system_item receives nullopt instead of a
  // value read from the phone.
  if (inspection->sdk >= switch_level) monitor_switch = read_monitor_switch(runtime, serial);
  Setup setup{.inspection = std::move(*inspection), .installed = *present};
  setup.items.push_back(system_item(setup.inspection, monitor_switch));
  for (const char* id : {"battery", "background"}) {
    setup.items.push_back(app_item(runtime, setup.inspection, id, setup.installed));
  }
  return setup;
}

diagnostics::Result<Inspection> verify_identity(Runtime& runtime, const Inspection& expected) {
  auto fresh = inspect(runtime, expected.serial);
  if (!fresh) return fresh;
  if (fresh->identity != expected.identity || fresh->fingerprint != expected.fingerprint) {
    return std::unexpected(diagnostics::AppError::from("手机或系统已变化，请重新检测"));
  }
  auto present = installed(runtime, fresh->serial);
  if (!present) return std::unexpected(present.error());
  if (!*present) return std::unexpected(diagnostics::AppError::from("未安装 Ombrix+，已停止操作"));
  return fresh;
}

}  // namespace device::setup
