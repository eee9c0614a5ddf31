// Stands in for the desktop shell's marker global: answers the page's
// commands from a small scripted phone and keeps every call in
// window.__calls so the test can read them back.
export function installFakeProgram() {
  const inspection = {
    android: '14', backup_status: 'none', brand: 'Redmi', can_restore: false, capability: 'framework_detected',
    capability_error: null, fingerprint: 'Redmi/fp', framework_limit: 1024, identity: 'ID1', model: 'Redmi Note 13',
    runtime_status: 'configuration_only', sdk: 34, serial: 'R58M', strategy: 'monitor', target: 'false', value: 'true',
  }
  const item = (id, status, can_apply, detail) => ({ id, status, can_apply, can_restore: status === 'done' && id !== 'background', detail })
  const phone = { items: { system: 'pending', battery: 'pending', background: 'done' }, online: true }
  const report = () => ({
    inspection,
    installed: true,
    items: [
      item('system', phone.items.system, phone.items.system === 'pending', 'Android 14 / API 34：当前仍启用子进程监控'),
      item('battery', phone.items.battery, phone.items.battery === 'pending', '电池优化白名单：未加入'),
      item('background', phone.items.background, false, '后台运行：允许'),
    ],
  })
  const usb = { model: 'Redmi Note 13', serial: 'R58M', status: 'device', transport: 'usb' }
  const device = {
    connection_status: () => (phone.online ? [usb] : []),
    devices: () => [usb],
    inspect_setup: report,
    setup_item: ({ item: id }) => {
      phone.items[id] = 'done'
      return report()
    },
  }
  window.__calls = []
  window.__phone = phone
  window.__OMBRIX__ = {
    async invoke(command, args) {
      window.__calls.push([command, args])
      if (command === 'device_action') return device[args.request.action](args.request)
      if (command === 'system_locale') return 'zh-CN'
      return null
    },
    async listen() {
      return 1
    },
    unlisten() {},
  }
}
