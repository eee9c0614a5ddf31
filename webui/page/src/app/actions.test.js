import { afterEach, describe, expect, it, vi } from 'vitest'
import { createActions } from './actions.js'
import { createRunOperation } from './operation.js'
import { createAppState } from './state.js'

const pairing = (address) => ({ name: 'adb-p', address, kind: 'pairing' })
const connect = (address) => ({ name: 'adb-c', address, kind: 'connect' })
const usbPhone = { serial: 'R58M', model: 'SM G', status: 'device', transport: 'usb' }
const report = (serial = 'R58M') => ({ inspection: { serial, backup_status: 'none' }, installed: true, items: [] })

// The program as the actions see it: each action answers from the table,
// a function answer may throw; every request is kept.
function desktop(answers) {
  const requests = []
  window.__OMBRIX__ = {
    invoke: vi.fn(async (command, { request }) => {
      if (command !== 'device_action') return null
      requests.push(request)
      const answer = answers[request.action]
      return typeof answer === 'function' ? answer(request) : answer
    }),
  }
  const app = createAppState()
  const actions = createActions(app, createRunOperation(app.state, true))
  return { ...app, actions, requests }
}
afterEach(() => delete window.__OMBRIX__)

describe('findDevices in wireless mode', () => {
  it.each([
    ['selects the only pairing service', [pairing('10.0.0.2:4000')], '', '10.0.0.2:4000'],
    ['clears a typed address that is not among two services', [pairing('a:1'), pairing('b:2')], 'c:3', ''],
    ['keeps an address that is one of the services', [pairing('a:1'), pairing('b:2')], 'b:2', 'b:2'],
  ])('%s', async (_, services, typed, expected) => {
    const { state, actions } = desktop({ devices: [], discover: services })
    state.mode = 'wireless'
    state.pairingAddress = typed
    await actions.findDevices()
    expect(state.pairingAddress).toBe(expected)
  })

  it('with nothing found opens the manual address and says so', async () => {
    const { state, actions } = desktop({ devices: [], discover: [] })
    state.mode = 'wireless'
    await actions.findDevices()
    expect(state.manualAddress).toBe(true)
    expect(state.noticeText).toBe('暂未发现设备。请保持手机配对页面打开，或手动输入地址。')
  })

  it('a failed discovery opens the manual address and shows the error', async () => {
    const { state, actions } = desktop({
      devices: [],
      discover: () => { throw { code: 'adb_failed', stage: 'discovery', message: '发现失败' } },
    })
    state.mode = 'wireless'
    state.services = [pairing('a:1')]
    await actions.findDevices()
    expect(state).toMatchObject({ manualAddress: true, services: [], errorText: '发现失败（adb_failed / discovery）' })
  })
})

describe('pairDevice', () => {
  it('replaces the connection services by the candidates and names the connection error', async () => {
    const { state, actions, requests } = desktop({
      pair: { paired: true, connected: false, candidates: [connect('c:2'), connect('d:3')],
        connection_error: { code: 'not_connected', stage: 'connect', message: '未能连接', retryable: true } },
      devices: [],
    })
    Object.assign(state, { mode: 'wireless', pairingAddress: ' 10.0.0.2:4000 ', pairingCode: '123456' })
    state.services = [pairing('10.0.0.2:4000'), connect('old:1')]
    await actions.pairDevice()
    expect(requests[0]).toEqual({ action: 'pair', address: '10.0.0.2:4000', code: '123456' })
    expect(state.services).toEqual([pairing('10.0.0.2:4000'), connect('c:2'), connect('d:3')])
    expect(state).toMatchObject({ paired: true, pairingCode: '' })
    expect(state.noticeText).toBe('配对成功，尚未确认连接。请选择连接服务或填写无线调试主页的连接地址。 未能连接（not_connected）。可手动连接。')
  })

  it('a failed pairing keeps the code and stays unpaired', async () => {
    const { state, actions } = desktop({ pair: () => { throw { code: 'pair_failed', stage: 'pairing', message: '配对失败' } } })
    state.pairingCode = '123456'
    await actions.pairDevice()
    expect(state).toMatchObject({ paired: false, pairingCode: '123456' })
  })
})

describe('switchUsbToWifi', () => {
  it.each([
    ['192.168.1.106', '192.168.1.106:5555'],
    [' fe80::1 ', '[fe80::1]:5555'],
  ])('sends %s as %s and moves to the wireless connect form without a mode event', async (ip, address) => {
    const { state, actions, requests } = desktop({ usb_wifi: '192.168.1.106:5555', devices: [] })
    actions.openUsbWifi(usbPhone)
    state.wifiIp = ip
    await actions.switchUsbToWifi()
    expect(requests[0]).toEqual({ action: 'usb_wifi', serial: 'R58M', address })
    expect(window.__OMBRIX__.invoke).not.toHaveBeenCalledWith('report_ui_event', expect.anything())
    expect(state).toMatchObject({ mode: 'wireless', paired: true, connectAddress: '192.168.1.106:5555', dialogKind: null })
  })
})

describe('moving between the steps', () => {
  it('a successful inspection enters step 2 with a fresh panel; a failed one stays in step 1', async () => {
    let fail = false
    const { state, actions } = desktop({
      inspect_setup: () => {
        if (fail) throw { code: 'offline', stage: 'inspect', message: '设备离线' }
        return report()
      },
    })
    state.connectionLost = true
    await actions.inspectDevice(usbPhone)
    expect(state).toMatchObject({ step: 2, connectionLost: false, panelGeneration: 1 })
    fail = true
    await actions.recheckDevice()
    expect(state).toMatchObject({ step: 1, inspection: null, setupReport: null, errorText: '设备离线（offline / inspect）' })
  })

  it('an archive whose re-inspection fails keeps the new inspection and the old panel', async () => {
    const { state, actions } = desktop({
      archive_backup: { serial: 'R58M', backup_status: 'none', fresh: true },
      inspect_setup: () => { throw { code: 'adb_timeout', stage: 'inspect', message: '超时' } },
    })
    Object.assign(state, { step: 2, inspection: { serial: 'R58M', backup_status: 'external_change' }, setupReport: report(), dialogKind: 'archive' })
    await actions.archiveRecord()
    expect(state.inspection.fresh).toBe(true)
    expect(state).toMatchObject({ panelGeneration: 0, dialogKind: null, errorText: '超时（adb_timeout / inspect）' })
  })

  it('the mode switch is refused while busy and otherwise always reports the mode', async () => {
    const { state, actions } = desktop({})
    state.busyLabel = '配对'
    actions.switchMode('wireless')
    expect(state.mode).toBe('usb')
    state.busyLabel = ''
    state.pairingCode = '12'
    actions.switchMode('usb')
    expect(window.__OMBRIX__.invoke).toHaveBeenCalledWith('report_ui_event', { event: 'mode_usb' })
    expect(state.pairingCode).toBe('')
  })
})
