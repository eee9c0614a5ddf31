import { reactive } from 'vue'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { createDevicePoll } from './devicePoll.js'

const phone = (status = 'device') => ({ serial: 'R58M', model: 'SM G', status, transport: 'usb' })

// A bridge whose answers the test releases one by one.
function bridge() {
  const pending = []
  const invoke = vi.fn(() => new Promise((resolve, reject) => pending.push({ resolve, reject })))
  window.__OMBRIX__ = { invoke }
  return { invoke, answer: (value) => pending.shift().resolve(value), fail: (error) => pending.shift().reject(error) }
}

const pageState = (overrides = {}) => reactive({
  busyLabel: '', installing: false, step: 1, mode: 'usb', devices: [], inspection: null,
  connectionLost: false, pollGeneration: 0, ...overrides,
})
const inStep2 = () => pageState({ step: 2, inspection: { serial: 'R58M' } })
const settle = () => new Promise((resolve) => setTimeout(resolve))

afterEach(() => delete window.__OMBRIX__)

describe('device poll', () => {
  it('stores the list of a pass that nothing overtook', async () => {
    const { invoke, answer } = bridge()
    const state = pageState()
    const pass = createDevicePoll(state, true).pass()
    expect(invoke).toHaveBeenCalledWith('device_action', { request: { action: 'connection_status' } })
    answer([phone()])
    await pass
    expect(state.devices).toEqual([phone()])
  })

  it.each([
    ['an operation starts', (s) => (s.busyLabel = '查找设备')],
    ['the mode changes', (s) => (s.mode = 'wireless')],
    ['the step changes', (s) => (s.step = 2)],
    ['an update starts installing', (s) => (s.installing = true)],
  ])('drops a late answer when %s meanwhile', async (_, change) => {
    const { answer } = bridge()
    const state = pageState({ devices: [phone('offline')] })
    const pass = createDevicePoll(state, true).pass()
    change(state)
    answer([phone()])
    await pass
    expect(state.devices).toEqual([phone('offline')])
    expect(state.connectionLost).toBe(false)
  })

  it('keeps an answer when only the report of the same phone was replaced', async () => {
    const { answer } = bridge()
    const state = inStep2()
    const pass = createDevicePoll(state, true).pass()
    state.inspection = { serial: 'R58M', value: 'false' }
    answer([phone('offline')])
    await pass
    expect(state.devices).toEqual([phone('offline')])
    expect(state.connectionLost).toBe(true)
  })

  it('drops a late failure in step 2 after the phone was re-inspected', async () => {
    const { fail } = bridge()
    const state = inStep2()
    const pass = createDevicePoll(state, true).pass()
    state.inspection = { serial: 'other' }
    fail({ code: 'adb_failed', stage: 'devices', message: 'x' })
    await pass
    expect(state.connectionLost).toBe(false)
  })

  it.each([
    ['the phone is gone', [], true],
    ['the phone is offline', [phone('offline')], true],
    ['the phone is online', [phone()], false],
  ])('in step 2 marks the phone lost when %s', async (_, devices, lost) => {
    const { answer } = bridge()
    const state = inStep2()
    const pass = createDevicePoll(state, true).pass()
    answer(devices)
    await pass
    expect(state.connectionLost).toBe(lost)
  })

  it.each([
    ['busy', false],
    ['adb_timeout', true],
  ])('in step 2 a failure with code %s marks lost: %s', async (code, lost) => {
    const { fail } = bridge()
    const state = inStep2()
    const pass = createDevicePoll(state, true).pass()
    fail({ code, stage: 'devices', message: 'm' })
    await pass
    expect(state.connectionLost).toBe(lost)
  })

  it.each([
    ['outside the desktop app', {}, false],
    ['while an operation runs', { busyLabel: '配对' }, true],
    ['while an update installs', { installing: true }, true],
    ['in step 1 in wireless mode', { mode: 'wireless' }, true],
  ])('skips passes %s', async (_, overrides, desktop) => {
    const { invoke } = bridge()
    await createDevicePoll(pageState(overrides), desktop).pass()
    expect(invoke).not.toHaveBeenCalled()
  })

  it('polls in step 2 in wireless mode and never overlaps two passes', async () => {
    const { invoke, answer } = bridge()
    const state = pageState({ step: 2, mode: 'wireless', inspection: { serial: 'R58M' } })
    const poll = createDevicePoll(state, true)
    const first = poll.pass()
    await poll.pass()
    expect(invoke).toHaveBeenCalledTimes(1)
    answer([phone()])
    await first
    poll.pass()
    expect(invoke).toHaveBeenCalledTimes(2)
  })

  it('runs at once and then on its interval until stopped; stopping drops the pass in flight', async () => {
    vi.useFakeTimers()
    try {
      const { invoke, answer } = bridge()
      const state = pageState()
      const poll = createDevicePoll(state, true, 5000)
      poll.start()
      expect(invoke).toHaveBeenCalledTimes(1)
      answer([phone()])
      await vi.advanceTimersByTimeAsync(5000)
      expect(invoke).toHaveBeenCalledTimes(2)
      poll.stop()
      answer([])
      await vi.advanceTimersByTimeAsync(20000)
      expect(invoke).toHaveBeenCalledTimes(2)
      expect(state.devices).toEqual([phone()])
    } finally {
      vi.useRealTimers()
    }
  })
})
