import { computed, reactive } from 'vue'

// Every piece of the page's state lives here, owned by the root view.
export function createAppState() {
  const state = reactive({
    busyLabel: '',
    installing: false,
    step: 1,
    mode: 'usb',
    errorText: '',
    noticeText: '',
    devices: [],
    services: [],
    pairingAddress: '',
    connectAddress: '',
    pairingCode: '',
    manualAddress: false,
    paired: false,
    usbWifiDevice: null,
    wifiIp: '',
    inspection: null,
    setupReport: null,
    panelGeneration: 0,
    connectionLost: false,
    dialogKind: null,
    feedbackOpen: false,
    brandLinkError: '',
    pollGeneration: 0,
  })
  const listedDevices = computed(() => state.devices.filter((d) => d.transport === state.mode))
  const hasRecordConflict = computed(() => {
    const status = state.inspection?.backup_status
    return Boolean(state.inspection) && status !== 'none' && status !== 'available'
  })
  return { state, listedDevices, hasRecordConflict }
}

export const statusLabels = {
  device: '已连接',
  unauthorized: '请在手机上授权',
  offline: '设备离线',
  no_permissions: 'USB 权限不足',
}

export const statusLabel = (status) => statusLabels[status] ?? status
