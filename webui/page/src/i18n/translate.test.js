import { beforeAll, describe, expect, it } from 'vitest'
import { setLanguagePreference, translate } from './index.js'
import { translations } from './translations.js'

const android = 'Android 14 / API 34'

describe('translate in English', () => {
  beforeAll(() => setLanguagePreference('en'))

  it.each([
    ['absent value', undefined, ''],
    ['number', 2, '2'],
    ['Latin-only text', 'Ombrix+ v0.1.4', 'Ombrix+ v0.1.4'],
    ['exact key', '关闭', 'Close'],
    ['key beginning with a blank', ' 个', ' processes'],
    ['key inside white space', '  关闭 ', '  Close '],
    ['automatic count', '3 / 4 自动项已完成', '3 / 4 automatic items done'],
    ['in progress', '正在连接手机…', 'In progress: Connect phone…'],
    ['in progress that is itself a key', '正在配对…', 'Pairing…'],
    ['restore of a key', '恢复关闭', 'Restore Close'],
    ['restore of no key falls through', '恢复手机：关闭', '恢复手机: Close'],
    ['process limit stays untranslated', '进程数量上限：未读取到', 'Process limit: 未读取到'],
    ['count of processes', '1,024 个', '1,024 processes'],
    ['longest key first', '已连接设备：2', 'Connected devices: 2'],
    ['inline phrases before the table', '当前值：允许；电池优化白名单：已加入',
      'Current value: Allowed; Battery optimization allowlist: On the allowlist'],
    ['unknown Chinese stays', '某个未知错误：原因；再看看', '某个未知错误: 原因; 再看看'],
    ['native message keeps what no key covers', '设备离线，请重新连接', 'Device offline，请重新连接'],
  ])('%s', (_, value, expected) => {
    expect(translate(value)).toBe(expected)
  })

  it.each([
    ['computer readback', `${android}：已回读：幻影进程监控已关闭。也可在手机开发者选项中开启`,
      `${android}: Phantom process monitoring is disabled (readback confirmed). Alternatively, enable Disable child process restrictions in phone Developer options.`],
    ['computer fallback', `${android}：此版本电脑写入未适配；也可在手机开发者选项中开启`,
      `${android}: Automatic computer writes are not adapted for this version. Enable the phone switch, then check again. Alternatively, enable Disable child process restrictions in phone Developer options.`],
    ['phone still monitoring', `${android}：当前仍启用子进程监控`,
      `${android}: Open Developer options on the phone and enable Disable child process restrictions. Monitoring is currently enabled. Return and check again. This is a phone step.`],
    ['shortest prefix', 'Android 12 / API 31：备注 / API 5：未确认',
      'Android 12 / API 31: Open Developer options and look for Disable child process restrictions. The current state is not confirmed. Do not change Background process limit. Check again after the phone action.'],
  ])('inspection detail: %s', (_, text, expected) => {
    expect(translate(text)).toBe(expected)
  })

  it('gives every row its English', () => {
    expect(translations).toHaveLength(307)
    for (const [zh, en] of translations) {
      expect(translate(zh)).toBe(en)
      expect(en).not.toMatch(/[\u4e00-\u9fff]/)
    }
  })
})

describe('translate in Chinese', () => {
  it('returns every text unchanged', () => {
    setLanguagePreference('zh')
    for (const text of ['关闭', '  关闭 ', '3 / 4 自动项已完成', '1,024 个']) expect(translate(text)).toBe(text)
  })
})
