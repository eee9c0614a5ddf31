import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { setLanguagePreference } from '@/i18n'
import SetupPanel from './SetupPanel.vue'

const inspection = { serial: 'R58M', sdk: 31, strategy: 'limit', brand: 'HONOR', value: '32' }
const item = (id, status = 'pending', can_apply = true) => ({ id, status, can_apply, can_restore: false, detail: `${id} 详情` })
const report = (items) => ({ inspection, installed: true, items })
const pending = report([item('system'), item('battery'), item('background')])

// The phone as the panel sees it: a change marks its item done unless the
// table names a failure for it (thrown as is); "inspect_setup" answers the
// phone's state, replaced by `fresh` when given.
function desktop(failures = {}, fresh = null) {
  const requests = []
  let current = pending
  window.__OMBRIX__ = {
    invoke: vi.fn(async (_command, { request }) => {
      requests.push(request)
      if (request.action === 'inspect_setup') return (current = fresh ?? current)
      const failure = failures[request.item]
      if (failure) throw failure
      current = report(current.items.map((i) => (i.id === request.item ? item(i.id, 'done', false) : i)))
      return current
    }),
  }
  return requests
}

async function applyAll(failures, fresh) {
  const requests = desktop(failures, fresh)
  const wrapper = mount(SetupPanel, { props: { initial: pending } })
  await wrapper.find('#apply-consent').setValue(true)
  await wrapper.find('#apply-all').trigger('click')
  await flushPromises()
  return { wrapper, requests, notice: () => wrapper.find('[role="status"]').text() }
}

beforeAll(() => setLanguagePreference('zh'))
afterEach(() => delete window.__OMBRIX__)

describe('SetupPanel applyAll', () => {
  it('applies every applicable item in order, reporting each label as busy', async () => {
    const { wrapper, requests, notice } = await applyAll({})
    expect(requests.map((r) => [r.action, r.item, r.restore])).toEqual([
      ['setup_item', 'system', false], ['setup_item', 'battery', false], ['setup_item', 'background', false],
    ])
    expect(wrapper.emitted('busy').map(([l]) => l)).toEqual([
      '一键释放限制', '解除幻影进程限制', '关闭 Ombrix+ 电池优化', '允许 Ombrix+ 后台运行', '',
    ])
    expect(notice()).toBe('可自动处理项已逐项回读。请继续完成第 4 项手机操作，再测试虚拟机。')
  })

  it('goes on after an item fails, shows its message under it and clears the consent', async () => {
    const { wrapper, requests, notice } = await applyAll({
      battery: { code: 'readback_mismatch', stage: 'setup', message: '回读不一致' },
    })
    expect(requests.map((r) => r.item ?? r.action)).toEqual(['system', 'battery', 'inspect_setup', 'background'])
    expect(wrapper.find('[data-item="battery"] .setup-failure').text()).toBe('回读不一致')
    expect(wrapper.find('[data-item="battery"] .setup-status').classes()).toContain('failed')
    expect(notice()).toBe('部分项目未完成，请查看对应原因。已完成项目的原值记录已保留。')
    expect(wrapper.find('#apply-consent').element.checked).toBe(false)
    expect(wrapper.emitted('invalid')).toBeUndefined()
  })

  it('stops at a lost connection, still re-inspects, and turns the panel invalid', async () => {
    const { wrapper, requests, notice } = await applyAll({
      battery: { code: 'offline', stage: 'setup', message: '设备离线' },
    })
    expect(requests.map((r) => r.item ?? r.action)).toEqual(['system', 'battery', 'inspect_setup'])
    expect(wrapper.emitted('invalid')).toHaveLength(1)
    expect(wrapper.find('.setup-count').text()).toBe('状态未确认')
    expect(notice()).toBe('连接中断，当前状态未确认。请重新连接后检测。')
    expect(wrapper.find('#apply-all').exists()).toBe(false)
  })

  it('skips items that the latest report no longer offers', async () => {
    const fresh = report([item('system'), item('battery'), item('background', 'done', false)])
    const { requests } = await applyAll({ system: { code: 'x', stage: 'setup', message: '失败' } }, fresh)
    expect(requests.map((r) => r.item ?? r.action)).toEqual(['system', 'inspect_setup', 'battery'])
  })
})

describe('SetupPanel without applicable items', () => {
  it('offers the phone steps instead, with the brand guide chosen case-blind', async () => {
    desktop()
    const wrapper = mount(SetupPanel, {
      props: { initial: report([item('system', 'unsupported', false), item('battery', 'done', false), item('background', 'done', false)]) },
    })
    expect(wrapper.find('#apply-consent').exists()).toBe(false)
    await wrapper.find('.setup-actions .primary').trigger('click')
    expect(wrapper.find('.manual-guide').text()).toContain('华为 / 荣耀：')
  })

  it('a lost connection from the start makes the panel invalid at once', () => {
    desktop()
    const wrapper = mount(SetupPanel, { props: { initial: pending, connectionLost: true } })
    expect(wrapper.emitted('invalid')).toHaveLength(1)
    expect(wrapper.findAll('.setup-status.unknown')).toHaveLength(3)
  })
})
