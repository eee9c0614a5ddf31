// Phrases the program builds its checklist details from; replaced before the
// table's keys so that a longer key never splits them.
export const inlinePhrases = [
  ['放宽子进程数量上限', 'Increase the child process limit'],
  ['关闭幻影进程监控', 'Disable phantom process monitoring'],
  ['当前值', 'Current value'],
  ['电池优化白名单', 'Battery optimization allowlist'],
  ['未加入', 'Not on the allowlist'],
  ['已加入', 'On the allowlist'],
  ['系统默认', 'System default'],
  ['允许', 'Allowed'],
  ['未确认系统能力，停止自动修改。', 'System capability is not confirmed. Automatic changes are blocked.'],
  ['恢复记录存在冲突，请先核对并归档旧记录。', 'Recovery record conflict. Review and archive the old record first.'],
  ['未检测到 Ombrix+，请先在手机安装并打开 Ombrix+，再重新检测。', 'Ombrix+ was not found. Install and open it on the phone, then check again.'],
]
