import { reactive } from 'vue'
import { describe, expect, it, vi } from 'vitest'
import { createRunOperation, failureText, GENERIC_FAILURE, PREVIEW_TEXT } from './operation.js'

const pageState = (overrides = {}) =>
  reactive({ busyLabel: '', installing: false, errorText: 'old error', noticeText: 'old notice', ...overrides })

describe('failureText', () => {
  it.each([
    [{ code: 'busy', stage: 'validation', message: '设备操作或更新安装正在进行，请完成后重试', retryable: true },
      '设备操作或更新安装正在进行，请完成后重试（busy / validation）'],
    ['invalid args `request` for command `device_action`', GENERIC_FAILURE],
    [{ code: 'x', stage: 'y', message: '' }, GENERIC_FAILURE],
    [new TypeError('undefined is not a function'), GENERIC_FAILURE],
    [null, GENERIC_FAILURE],
    [undefined, GENERIC_FAILURE],
  ])('%o', (error, text) => expect(failureText(error)).toBe(text))
})

describe('runOperation', () => {
  it('marks the page busy while the work runs and clears the old texts first', async () => {
    const state = pageState()
    const seen = []
    const run = createRunOperation(state, true)
    await run('查找设备', async () => seen.push([state.busyLabel, state.errorText, state.noticeText]))
    expect(seen).toEqual([['查找设备', '', '']])
    expect(state.busyLabel).toBe('')
  })

  it.each([
    ['another operation runs', { busyLabel: '配对' }],
    ['an update installs', { installing: true }],
  ])('drops the request silently while %s', async (_, overrides) => {
    const state = pageState(overrides)
    const work = vi.fn()
    await createRunOperation(state, true)('查找设备', work)
    expect(work).not.toHaveBeenCalled()
    expect(state).toMatchObject({ errorText: 'old error', noticeText: 'old notice', ...overrides })
  })

  it('a second start while the first is still waiting does nothing', async () => {
    const state = pageState()
    const run = createRunOperation(state, true)
    let finish
    const first = run('配对', () => new Promise((resolve) => (finish = resolve)))
    const second = vi.fn()
    await run('查找设备', second)
    expect(second).not.toHaveBeenCalled()
    expect(state.busyLabel).toBe('配对')
    finish()
    await first
    expect(state.busyLabel).toBe('')
  })

  it('outside the desktop app ends with the preview text and runs nothing', async () => {
    const state = pageState()
    const work = vi.fn()
    await createRunOperation(state, false)('查找设备', work)
    expect(work).not.toHaveBeenCalled()
    expect(state).toMatchObject({ errorText: PREVIEW_TEXT, noticeText: '', busyLabel: '' })
  })

  it('shows a failure as message with code and stage and frees the page', async () => {
    const state = pageState()
    await createRunOperation(state, true)('配对', async () => {
      throw { code: 'pair_failed', stage: 'pairing', message: '配对失败', retryable: true }
    })
    expect(state).toMatchObject({ errorText: '配对失败（pair_failed / pairing）', busyLabel: '' })
  })
})
