import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { setLanguagePreference } from '@/i18n'
import UpdateDialog from './UpdateDialog.vue'

const idKey = 'ombrix-assistant-installation-id'
let nextRid = 10
const offer = (version, body = '') => ({ rid: ++nextRid, currentVersion: '0.1.4', version, date: null, body, rawJson: {} })

function deferred() {
  let resolve, reject
  const promise = new Promise((res, rej) => { resolve = res; reject = rej })
  return { promise, resolve, reject }
}

// The program and shell as the dialog sees them. `checks` answers the update
// checks in turn (a value, or an Error to fail); each other command answers
// from `answers` (a function of the arguments, or a value); the download
// plays `progress` on its channel first.
function desktopApp({ appImage = true, checks = [null], answers = {}, progress = [] } = {}) {
  const calls = []
  const channels = new Map()
  const listeners = new Map()
  const invoke = vi.fn(async (command, args) => {
    calls.push([command, args])
    if (command === 'supports_auto_update') return appImage
    if (command === 'updater.check') {
      const next = checks.length > 1 ? checks.shift() : checks[0]
      if (next instanceof Error) throw next
      return next && { ...next }
    }
    if (command === 'updater.download') for (const message of progress) channels.get(args.onEvent.id)(message)
    const answer = answers[command]
    return typeof answer === 'function' ? answer(args) : answer ?? (command === 'updater.download' ? 99 : null)
  })
  const unlisten = vi.fn(async () => {})
  window.__OMBRIX__ = {
    invoke,
    listen: vi.fn(async (event, handler) => { listeners.set(event, handler); return 5 }),
    unlisten,
    channel: (onMessage) => { const id = channels.size + 1; channels.set(id, onMessage); return { id } },
  }
  return {
    calls,
    unlisten,
    names: () => calls.map(([command]) => command),
    args: (command) => calls.filter(([name]) => name === command).map(([, args]) => args),
    menu: () => listeners.get('check-updates')({ event: 'check-updates', payload: null }),
  }
}

async function mountDialog(props = {}) {
  const wrapper = mount(UpdateDialog, { props, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const dialogOf = (wrapper) => wrapper.find('dialog')
const status = (wrapper) => wrapper.find('.update-status').text()
const alertText = (wrapper) => (wrapper.find('[role=alert]').exists() ? wrapper.find('[role=alert]').text() : '')
const primary = (wrapper) => wrapper.find('.modal-actions .primary')
const install = async (wrapper) => {
  await primary(wrapper).trigger('click')
  await flushPromises()
}
const lockCalls = (app) => app.names().filter((name) => name.endsWith('_update') && name !== 'supports_auto_update')

beforeEach(() => {
  setLanguagePreference('zh')
  localStorage.clear()
})
afterEach(() => {
  delete window.__OMBRIX__
  document.body.innerHTML = ''
})

describe('UpdateDialog check', () => {
  it('checks silently at start and opens only when an update is offered', async () => {
    localStorage.setItem(idKey, 'install-1234')
    const app = desktopApp({ checks: [null] })
    const quiet = await mountDialog()
    expect(dialogOf(quiet).element.open).toBe(false)
    expect(status(quiet)).toBe('当前已是最新版本。')
    expect(app.args('updater.check')[0]).toEqual({
      headers: [['accept-language', navigator.language], ['x-installation-id', 'install-1234']],
      timeout: 15000,
    })
    quiet.unmount()

    desktopApp({ checks: [offer('0.2.0')] })
    const found = await mountDialog()
    expect(dialogOf(found).element.open).toBe(true)
    expect(found.find('#update-title').text()).toBe('更新到 v0.2.0')
    expect(status(found)).toBe('发现新版本')
    expect(found.find('.update-notes').text()).toBe('此版本包含体验改进。')
    expect(primary(found).text()).toBe('安装并重启')
  })

  it('outside an AppImage tells the user to update by hand and asks no server', async () => {
    const app = desktopApp({ appImage: false })
    const wrapper = await mountDialog()
    expect(dialogOf(wrapper).element.open).toBe(false)
    await wrapper.find('#update-button').trigger('click')
    await flushPromises()
    expect(dialogOf(wrapper).element.open).toBe(true)
    expect(status(wrapper)).toBe('此安装方式需要手动更新。请到官网下载安装新版；Linux 自动更新仅支持 AppImage。')
    expect(app.names()).not.toContain('updater.check')
  })

  it('outside the desktop app calls nothing and says where to check', async () => {
    const wrapper = await mountDialog()
    await wrapper.find('#update-button').trigger('click')
    await flushPromises()
    expect(status(wrapper)).toBe('请在桌面应用中检查更新。')
  })

  it.each([
    ['missing', null, false],
    ['three letters', 'abc', false],
    ['a leading hyphen', '-abcdefgh', false],
    ['nine characters with a hyphen', 'abcd-efgh', true],
  ])('a stored installation id (%s) is replaced when invalid, kept when valid', async (_, stored, kept) => {
    if (stored !== null) localStorage.setItem(idKey, stored)
    const app = desktopApp()
    await mountDialog()
    const sent = app.args('updater.check')[0].headers[1][1]
    expect(localStorage.getItem(idKey)).toBe(sent)
    if (kept) expect(sent).toBe(stored)
    else expect(sent).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/)
  })

  it('a failed check forgets the previous update and shows its own text', async () => {
    const first = offer('0.2.0')
    const app = desktopApp({ checks: [first, new Error('HTTP 500')] })
    const wrapper = await mountDialog()
    await wrapper.find('#update-button').trigger('click')
    await flushPromises()
    expect(app.args('resources.close')).toEqual([{ rid: first.rid }])
    expect(status(wrapper)).toBe('')
    expect(alertText(wrapper)).toBe('检查更新失败，请检查网络后重试。')
    expect(wrapper.find('#update-title').text()).toBe('检查更新')
    expect(primary(wrapper).text()).toBe('重新检查')
  })

  it('the menu opens the dialog and checks, but does nothing while a check runs', async () => {
    const pending = deferred()
    const app = desktopApp()
    const wrapper = await mountDialog()
    app.menu()
    await flushPromises()
    expect(dialogOf(wrapper).element.open).toBe(true)
    dialogOf(wrapper).element.close()
    await flushPromises()

    window.__OMBRIX__.invoke.mockImplementationOnce(async () => pending.promise)
    await wrapper.find('#update-button').trigger('click')
    dialogOf(wrapper).element.close()
    await flushPromises()
    expect(wrapper.find('#update-button').text()).toBe('检查中…')
    app.menu()
    await flushPromises()
    expect(dialogOf(wrapper).element.open).toBe(false)
    pending.resolve(true)
    await flushPromises()
    expect(wrapper.find('#update-button').text()).toBe('检查更新')
  })

  it('stops listening at once when unmounted before the listener was set up', async () => {
    const app = desktopApp()
    const gate = deferred()
    window.__OMBRIX__.listen.mockImplementationOnce(() => gate.promise)
    const wrapper = mount(UpdateDialog, { attachTo: document.body })
    wrapper.unmount()
    gate.resolve(8)
    await flushPromises()
    expect(app.unlisten).toHaveBeenCalledWith('check-updates', 8)
    expect(app.names()).toEqual([])
  })
})

describe('UpdateDialog installation', () => {
  it('re-checks, downloads with progress, locks, installs and restarts', async () => {
    const first = offer('0.2.0', 'Faster pairing')
    const again = offer('0.2.0', 'Faster pairing')
    const downloading = deferred()
    const app = desktopApp({
      checks: [first, again],
      progress: [
        { event: 'Started', data: { contentLength: 3 * 1048576 } },
        { event: 'Progress', data: { chunkLength: 1048576 } },
        { event: 'Progress', data: { chunkLength: 524288 } },
      ],
      answers: { 'updater.download': () => downloading.promise },
    })
    const wrapper = await mountDialog()
    expect(wrapper.find('.update-notes').text()).toBe('Faster pairing')
    primary(wrapper).trigger('click')
    await flushPromises()
    expect(status(wrapper)).toBe('正在下载更新…')
    expect(primary(wrapper).text()).toBe('正在更新…')
    expect(wrapper.find('.modal-close').attributes('disabled')).toBeDefined()
    const bar = wrapper.find('progress')
    expect(bar.attributes('aria-label')).toBe('更新下载进度')
    expect(bar.element.max).toBe(3 * 1048576)
    expect(bar.element.value).toBe(1572864)
    expect(wrapper.find('.update-amount').text()).toBe('1.5 MiB / 3.0 MiB')

    downloading.resolve(41)
    await flushPromises()
    expect(app.names().slice(2)).toEqual([
      'resources.close', 'updater.check', 'updater.download', 'lock_for_update', 'updater.install', 'process.restart',
    ])
    expect(app.args('resources.close')).toEqual([{ rid: first.rid }])
    expect(app.args('updater.download')[0]).toMatchObject({ rid: again.rid, timeout: 120000 })
    expect(app.args('updater.install')).toEqual([{ rid: again.rid, bytesRid: 41 }])
    expect(wrapper.emitted('installing')).toEqual([[true]])
    expect(status(wrapper)).toBe('安装完成，正在重启…')
    expect(primary(wrapper).text()).toBe('重启应用')
    expect(wrapper.find('.secondary').exists()).toBe(false)
  })

  it('without a content length the bar is indeterminate and shows only what arrived', async () => {
    const downloading = deferred()
    desktopApp({
      checks: [offer('0.2.0')],
      progress: [{ event: 'Started', data: { contentLength: null } }, { event: 'Progress', data: { chunkLength: 209715 } }],
      answers: { 'updater.download': () => downloading.promise },
    })
    const wrapper = await mountDialog()
    await install(wrapper)
    expect(wrapper.find('progress').attributes('value')).toBeUndefined()
    expect(wrapper.find('progress').element.max).toBe(1)
    expect(wrapper.find('.update-amount').text()).toBe('0.2 MiB')
    downloading.reject('timed out')
    await flushPromises()
  })

  it.each([
    ['a bad signature', { 'updater.download': () => Promise.reject('signature does not match') }, [offer('0.2.0')],
      '更新未完成，请重试。若持续失败，可到官网下载安装新版。', []],
    ['a signature naming another version', { 'updater.download': () => Promise.reject('names version 0.3.0') },
      [offer('0.2.0')], '更新未完成，请重试。若持续失败，可到官网下载安装新版。', []],
    ['a download past its limit', { 'updater.download': () => Promise.reject('Timeout was reached') }, [offer('0.2.0')],
      '更新未完成，请重试。若持续失败，可到官网下载安装新版。', []],
    ['a phone operation holding the lock',
      { lock_for_update: () => Promise.reject({ code: 'busy', message: '设备操作或更新安装正在进行，请完成后重试', retryable: true, stage: 'validation' }) },
      [offer('0.2.0')], '手机操作正在进行，请完成后重试。', ['lock_for_update']],
    ['a failed installation', { 'updater.install': () => Promise.reject('cannot move the new file into place') },
      [offer('0.2.0')], '更新未完成，请重试。若持续失败，可到官网下载安装新版。', ['lock_for_update', 'unlock_after_update']],
  ])('%s ends with its text and the lock given back only when taken', async (_, answers, checks, text, locking) => {
    const app = desktopApp({ checks, answers })
    const wrapper = await mountDialog()
    await install(wrapper)
    expect(alertText(wrapper)).toBe(text)
    expect(lockCalls(app)).toEqual(locking)
    expect(wrapper.emitted('installing')).toEqual(locking.length === 2 ? [[true], [false]] : undefined)
    expect(app.names()).not.toContain('process.restart')
    expect(primary(wrapper).text()).toBe('安装并重启')
    expect(primary(wrapper).attributes('disabled')).toBeUndefined()
  })

  it.each([
    ['another version', [offer('0.2.0'), offer('0.2.1')], '更新到 v0.2.1'],
    ['no update any more', [offer('0.2.0'), null], '检查更新'],
  ])('a re-check that finds %s stops before the download', async (_, checks, heading) => {
    const app = desktopApp({ checks })
    const wrapper = await mountDialog()
    await install(wrapper)
    expect(status(wrapper)).toBe('更新信息已变化，请确认当前版本后重试。')
    expect(wrapper.find('#update-title').text()).toBe(heading)
    expect(app.names()).not.toContain('updater.download')
    expect(lockCalls(app)).toEqual([])
  })

  it('keeps away from device work before and after the download', async () => {
    const downloading = deferred()
    const app = desktopApp({ checks: [offer('0.2.0')], answers: { 'updater.download': () => downloading.promise } })
    const wrapper = await mountDialog({ deviceBusy: true })
    expect(wrapper.find('p.message:not(.error)').text()).toBe('手机操作正在进行，完成后才能安装更新。')
    expect(primary(wrapper).attributes('disabled')).toBeDefined()
    primary(wrapper).element.disabled = false  // the refusal holds even if the button were pressed
    await install(wrapper)
    expect(alertText(wrapper)).toBe('手机操作正在进行，请等待完成后再安装更新。')
    expect(app.names()).toEqual(['supports_auto_update', 'updater.check'])

    await wrapper.setProps({ deviceBusy: false })
    await install(wrapper)
    await wrapper.setProps({ deviceBusy: true })
    downloading.resolve(7)
    await flushPromises()
    expect(alertText(wrapper)).toBe('更新已下载，手机操作完成后可重新安装。')
    expect(lockCalls(app)).toEqual([])

    await wrapper.setProps({ deviceBusy: false })
    await install(wrapper)
    expect(app.args('resources.close')).toContainEqual({ rid: 7 })
    expect(app.names().filter((name) => name === 'updater.download')).toHaveLength(2)
  })

  it('a failed restart after installing keeps the lock and offers the restart again', async () => {
    let restarts = 0
    const app = desktopApp({
      checks: [offer('0.2.0')],
      answers: { 'process.restart': () => (++restarts < 3 ? Promise.reject('no') : null) },
    })
    const wrapper = await mountDialog()
    await install(wrapper)
    expect(status(wrapper)).toBe('安装完成，等待重启。')
    expect(alertText(wrapper)).toBe('安装已完成，重启失败，请点击重启应用。')
    expect(lockCalls(app)).toEqual(['lock_for_update'])
    expect(wrapper.find('.modal-close').attributes('disabled')).toBeDefined()

    await install(wrapper)
    expect(alertText(wrapper)).toBe('重启失败，请手动关闭并重新打开应用。')
    await install(wrapper)
    expect(restarts).toBe(3)
    await wrapper.find('#update-button').trigger('click')
    await flushPromises()
    expect(app.names().filter((name) => name === 'updater.check')).toHaveLength(2)
  })

  it('shows its texts in English', async () => {
    setLanguagePreference('en')
    desktopApp({ checks: [offer('0.2.0')] })
    const wrapper = await mountDialog({ deviceBusy: true })
    expect(wrapper.find('#update-button').text()).toBe('Check for updates')
    expect(wrapper.find('#update-title').text()).toBe('Update to v0.2.0')
    expect(status(wrapper)).toBe('New version found')
    expect(wrapper.find('.update-notes').text()).toBe('This version includes usability improvements.')
    expect(wrapper.find('p.message:not(.error)').text()).toBe('Finish the phone operation before installing an update.')
    expect(wrapper.find('.secondary').text()).toBe('Later')
    expect(primary(wrapper).text()).toBe('Install and restart')
    expect(wrapper.find('.modal-close').attributes('aria-label')).toBe('Close updates')
  })
})
