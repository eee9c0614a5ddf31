// The values of the device summary, one rule list per line.

export function formatConfigValue(inspection) {
  const { value, strategy } = inspection
  if (value === 'null') return '系统默认（未设置）'
  if (strategy === 'monitor' && value === 'false') return '幻影进程监控已关闭'
  if (strategy === 'monitor' && value === 'true') return '幻影进程监控已开启'
  return value !== '' ? `进程数量上限：${value}` : '不适用'
}

export function configMethod({ sdk, strategy }) {
  if (sdk >= 34 && strategy === 'unsupported') return '手机开发者选项（Android 14+）'
  if (strategy === 'limit') return '放宽进程数量上限'
  if (strategy === 'monitor') return '幻影进程监控开关'
  if (sdk < 31) return '不适用 Android 12+ 方案'
  return '尚未适配'
}

export function currentConfig(inspection, report) {
  if (inspection.sdk < 34) return formatConfigValue(inspection)
  if (report?.items?.[0]?.status === 'done') return '幻影进程监控已关闭'
  if (inspection.strategy === 'unsupported') return '请在手机开启并重新检测'
  return formatConfigValue(inspection)
}

export function recordState(inspection, hasRecordConflict) {
  if (inspection.can_restore) return '已保存，可以恢复'
  return hasRecordConflict ? '记录存在冲突，需归档' : '本机暂无可用记录'
}

export function capabilityState({ sdk, capability, framework_limit }) {
  if (sdk < 31) return '此版本不套用 Android 12+ 方案'
  if (capability === 'framework_detected' || (sdk >= 34 && framework_limit != null)) return '已检测到幻影进程管理'
  return '未确认，停止修改'
}
