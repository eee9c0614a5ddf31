// Labels and texts of the checklist panel, derived from the report.

export const LOST_CODES = ['offline', 'unauthorized', 'adb_timeout', 'adb_missing']

export const itemStatusLabels = {
  done: '已完成',
  pending: '待处理',
  unknown: '未确认',
  unsupported: '暂不支持',
  manual: '需手机开启',
  missing_app: '未安装 Ombrix+',
}

export function itemLabel(id, inspection) {
  if (id === 'system') return inspection.sdk < 31 ? '检查本机系统限制方案' : '解除幻影进程限制'
  return id === 'battery' ? '关闭 Ombrix+ 电池优化' : '允许 Ombrix+ 后台运行'
}

export function countedItems(report) {
  const { sdk, strategy } = report.inspection
  const skipSystem = sdk >= 34 && strategy === 'unsupported'
  return report.items.filter((item) => !(skipSystem && item.id === 'system'))
}

const guides = [
  [['xiaomi', 'redmi', 'poco'], '小米 / Redmi：打开应用信息 → 省电策略，选择「无限制」；在设置中搜索「自启动」，允许 Ombrix+。打开最近任务，长按 Ombrix+ 卡片，点击锁形图标。菜单显示「解锁」表示已经锁定，不要再点击解锁。'],
  [['huawei', 'honor'], '华为 / 荣耀：设置 → 应用启动管理 → Ombrix+，关闭自动管理，允许自启动、关联启动和后台活动；在最近任务中下拉 Ombrix+ 卡片锁定。名称以手机实际菜单为准。'],
  [['oppo', 'oneplus', 'realme'], 'OPPO / 一加 / realme：在应用信息 → 电池使用中允许后台活动和自启动；打开最近任务，在 Ombrix+ 卡片菜单中选择锁定。名称以手机实际菜单为准。'],
  [['vivo', 'iqoo'], 'vivo / iQOO：在设置中搜索「后台耗电管理」和「自启动」，允许 Ombrix+；在最近任务卡片菜单中锁定 Ombrix+。名称以手机实际菜单为准。'],
]
const GENERAL_GUIDE = '在应用信息中检查电池 / 后台使用，选择「不受限制」或允许后台运行。若手机提供自启动管理、最近任务锁定，请允许并锁定 Ombrix+；Pixel 等未提供锁定功能的系统可跳过锁定。'

export function manualGuide(brand) {
  const text = (brand ?? '').toLowerCase()
  return guides.find(([patterns]) => patterns.some((p) => text.includes(p)))?.[1] ?? GENERAL_GUIDE
}
