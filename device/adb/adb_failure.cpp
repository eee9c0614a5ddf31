/*
 * Maps each runner failure to an AppError carrying a short code, a user message, a retry flag and
 * the caller's stage. Several failures share a code: `input` and `pair_failed` both report
 * "pair_failed", while `wait`, `read` and `failed` all report "adb_failed". Only `missing` and
 * `output_limit` are marked not retryable.
 */
#include "device/adb/adb_failure.hpp"

#include <string>

namespace device {
namespace {

// One table entry; `code` is the machine-readable value that callers and tests compare, and
// `message` is shown to the user.
struct Row {
  const char* code;
  bool retryable;
  const char* message;
};

Row row_of(AdbFailure failure) {
  switch (failure) {
    case AdbFailure::missing: return {"adb_missing", false, "无法启动内置 ADB，请重新安装应用或检查文件权限"};
    case AdbFailure::timeout: return {"adb_timeout", true, "操作超时，请检查手机、网络和端口后重试"};
    case AdbFailure::input: return {"pair_failed", true, "配对连接已中断"};
    case AdbFailure::wait: return {"adb_failed", true, "ADB 进程异常结束"};
    case AdbFailure::read: return {"adb_failed", true, "无法读取 ADB 结果"};
    case AdbFailure::output_limit: return {"output_limit", false, "ADB 返回内容过多，已停止操作"};
    case AdbFailure::unauthorized: return {"unauthorized", true, "请在手机上允许此电脑进行 USB 调试"};
    case AdbFailure::offline: return {"offline", true, "设备离线，请重新连接"};
    case AdbFailure::permission_denied:
      return {"permission_denied", true, "系统拒绝操作，请检查调试授权或厂商安全设置"};
    case AdbFailure::network_unreachable: return {"network_unreachable", true, "无法连接，请检查网络以及连接端口"};
    case AdbFailure::pair_failed: return {"pair_failed", true, "配对失败，请重新打开手机配对页面并输入新配对码"};
    // `failed` leaves the switch so the row after it answers, which also covers any value the
    // switch does not name.
    case AdbFailure::failed: break;
  }
  return {"adb_failed", true, "ADB 操作失败，请重新连接并导出诊断日志"};
}

}  // namespace

diagnostics::AppError adb_error(AdbFailure failure, std::string_view stage) {
  const Row row = row_of(failure);
  return diagnostics::AppError(row.code, std::string(stage), row.message, row.retryable);
}

}  // namespace device
