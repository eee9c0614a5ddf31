// The built page in headless Chromium as if inside the desktop app, against a
// scripted phone: the poll lists it, inspection enters step 2, the checklist
// applies its items in order, and a vanished phone invalidates the panel.
import assert from 'node:assert/strict'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { screenshotWidths, withPage } from './chromium.mjs'
import { installFakeProgram } from './fakeProgram.js'

const shots = resolve(process.argv[2] ?? join(tmpdir(), 'ombrix-page-shots'))
const deviceRequests = (page) =>
  page.evaluate(() => window.__calls.filter(([c]) => c === 'device_action').map(([, a]) => a.request))

await withPage(shots, async (page) => {
  await page.click('[data-language="zh"]')
  await page.waitForSelector('.device-row[data-serial="R58M"]:not([disabled])')
  assert.match(await page.textContent('.usb-hint'), /手机已连接/)
  await page.click('.device-row[data-serial="R58M"]')
  await page.waitForSelector('#setup-panel')
  assert.equal(await page.getAttribute('.stepper li:nth-child(2)', 'aria-current'), 'step')
  assert.equal(await page.textContent('.stepper li:nth-child(1) .step-number'), '✓')
  assert.equal((await page.textContent('.setup-count')).trim(), '1 / 3 自动项已完成')
  await screenshotWidths(page, shots, 'desktop-step2-zh')

  await page.click('[data-language="en"]')
  assert.equal((await page.textContent('.setup-count')).trim(), '1 / 3 automatic items done')
  await screenshotWidths(page, shots, 'desktop-step2-en')
  await page.click('[data-language="zh"]')

  await page.setViewportSize({ width: 1250, height: 800 })
  await page.check('#apply-consent')
  await page.click('#apply-all')
  await page.waitForSelector('#setup-panel .message[role="status"]')
  const items = (await deviceRequests(page)).filter((r) => r.action === 'setup_item').map((r) => r.item)
  assert.deepEqual(items, ['system', 'battery'])
  assert.match(await page.textContent('#setup-panel .message[role="status"]'), /可自动处理项已逐项回读/)
  assert.equal((await page.textContent('.setup-count')).trim(), '3 / 3 自动项已完成')
  assert.equal(await page.isChecked('#apply-consent').catch(() => false), false)

  await page.evaluate(() => (window.__phone.online = false))
  await page.waitForSelector('#setup-panel .message.error', { timeout: 8000 })
  assert.match(await page.textContent('.status-tag'), /连接未确认/)
  await page.screenshot({ path: join(shots, 'desktop-lost-zh.png') })

  await page.click('#change-device')
  assert.equal(await page.getAttribute('.stepper li:nth-child(1)', 'aria-current'), 'step')
  console.log(`page in the app: ok, screenshots in ${shots}`)
}, { initScript: installFakeProgram })
