import { deviceAction, reportUiEvent } from '../bridge.js'

const pairingServices = (state) => state.services.filter((s) => s.kind === 'pairing')

// The operations of both steps. Each device operation goes through
// runOperation, so it is dropped while another one runs or an update installs.
export function createActions({ state, listedDevices }, runOperation) {
  async function refreshDevices() {
    state.devices = []
    state.devices = await deviceAction('devices')
  }

  async function discoverServices() {
    state.services = []
    try {
      state.services = await deviceAction('discover')
    } catch (error) {
      state.manualAddress = true
      throw error
    }
    const pairing = pairingServices(state)
    if (!pairing.some((s) => s.address === state.pairingAddress)) {
      state.pairingAddress = pairing.length === 1 ? pairing[0].address : ''
    }
    if (state.services.length === 0 && listedDevices.value.length === 0) {
      state.manualAddress = true
      state.noticeText = '暂未发现设备。请保持手机配对页面打开，或手动输入地址。'
    }
  }

  const findDevices = () => runOperation('查找设备', async () => {
    await refreshDevices()
    if (state.mode === 'wireless') {
      await discoverServices()
    } else if (listedDevices.value.length === 0) {
      state.noticeText = '未发现 USB 设备，请检查数据线和手机调试授权。'
    }
  })

  const pairDevice = () => runOperation('配对', async () => {
    const result = await deviceAction('pair', {
      address: state.pairingAddress.trim(),
      code: state.pairingCode,
    })
    state.paired = true
    state.pairingCode = ''
    state.services = [...state.services.filter((s) => s.kind !== 'connect'), ...(result.candidates ?? [])]
    let notice = result.connected
      ? '配对成功，已确认设备在线。请选择设备继续。'
      : '配对成功，尚未确认连接。请选择连接服务或填写无线调试主页的连接地址。'
    const failure = result.connection_error
    if (failure) notice += ` ${failure.message}（${failure.code}）。可手动连接。`
    state.noticeText = notice
    await refreshDevices()
  })

  const connectDevice = () => runOperation('连接手机', async () => {
    await deviceAction('connect', { address: state.connectAddress.trim() })
    await refreshDevices()
    state.noticeText = '连接完成，请选择目标设备检查限制。'
  })

  function switchUsbToWifi() {
    if (!state.usbWifiDevice) return
    const serial = state.usbWifiDevice.serial
    state.dialogKind = null
    return runOperation('切换到 Wi-Fi ADB', async () => {
      const ip = state.wifiIp.trim()
      const address = `${ip.includes(':') ? `[${ip}]` : ip}:5555`
      const endpoint = await deviceAction('usb_wifi', { serial, address })
      state.mode = 'wireless'
      state.paired = true
      state.connectAddress = endpoint
      await refreshDevices()
      state.noticeText = 'Wi-Fi ADB 已连接，并确认是同一台手机。现在可以拔下数据线，选择设备继续检查。使用后请关闭手机 USB 调试；重启后可能需要重新通过 USB 开启。'
    })
  }

  const inspectDevice = (device) => runOperation('检查限制', async () => {
    state.inspection = null
    state.setupReport = null
    state.step = 1
    const report = await deviceAction('inspect_setup', { serial: device.serial })
    state.setupReport = report
    state.inspection = report.inspection
    state.connectionLost = false
    state.panelGeneration++
    state.step = 2
  })

  function recheckDevice() {
    const inspection = state.inspection
    if (!inspection) return
    return inspectDevice({ serial: inspection.serial, model: inspection.model, status: 'device' })
  }

  function changeDevice() {
    state.step = 1
    state.inspection = null
    state.setupReport = null
    state.errorText = ''
    state.noticeText = ''
  }

  function archiveRecord() {
    state.dialogKind = null
    return runOperation('归档恢复记录', async () => {
      state.inspection = await deviceAction('archive_backup', { expected: state.inspection })
      state.setupReport = await deviceAction('inspect_setup', { serial: state.inspection.serial })
      state.panelGeneration++
      state.noticeText = '旧记录已在本机归档。下次修改将以当前配置建立新的恢复记录。'
    })
  }

  function switchMode(mode) {
    if (state.busyLabel !== '' || state.installing) return
    state.mode = mode
    reportUiEvent(`mode_${mode}`)
    state.errorText = ''
    state.noticeText = ''
    state.pairingCode = ''
  }

  function openUsbWifi(device) {
    state.usbWifiDevice = device
    state.wifiIp = ''
    state.dialogKind = 'usbWifi'
  }

  return {
    refreshDevices,
    findDevices,
    pairDevice,
    connectDevice,
    switchUsbToWifi,
    inspectDevice,
    recheckDevice,
    changeDevice,
    archiveRecord,
    switchMode,
    openUsbWifi,
  }
}
