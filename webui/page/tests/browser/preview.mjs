// The built page in headless Chromium, outside the desktop app: it renders
// fully in both languages and at the layout's widths, and every operation
// ends with the preview text. Screenshots go to the directory given.
import assert from 'node:assert/strict'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { screenshotWidths, withPage } from './chromium.mjs'

const shots = resolve(process.argv[2] ?? join(tmpdir(), 'ombrix-page-shots'))
const PREVIEW = '当前为浏览器界面预览。请在 Ombrix助手桌面应用中连接真实手机。'

async function checkPreviewOperations(page) {
  await page.click('#mode-wireless')
  await page.click('#find-devices')
  assert.equal((await page.textContent('#error-alert span')).trim(), PREVIEW)
  await page.click('#error-alert .message-close')
  assert.equal(await page.locator('#error-alert').count(), 0)
  await page.click('#mode-usb')
}

async function checkDialogs(page) {
  await page.click('#help-button')
  await page.waitForFunction(() => document.activeElement?.id === 'dialog-title')
  assert.equal(await page.textContent('#dialog-title'), '连接帮助')
  await page.keyboard.press('Escape')
  await page.waitForFunction(() => !document.getElementById('app-dialog').open)
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'help-button', 'focus returns to the opener')

  await page.click('#brand-button')
  const links = await page.$$eval('.brand-links a', (as) => as.map((a) => [a.dataset.target, a.target, a.rel]))
  assert.deepEqual(links.map(([t]) => t), ['website', 'download', 'community', 'docs'])
  for (const [, target, rel] of links) assert.equal(`${target} ${rel}`, '_blank noopener noreferrer')
  await page.screenshot({ path: join(shots, 'brand-dialog-zh.png') })
  await page.click('#app-dialog .modal-close')
  await page.waitForFunction(() => !document.getElementById('app-dialog').open)
}

async function checkSelect(page) {
  await page.focus('#usb-brand')
  await page.keyboard.press('ArrowDown')
  await page.waitForSelector('#usb-brand-options')
  await page.keyboard.press('p')
  assert.equal(await page.getAttribute('#usb-brand', 'aria-activedescendant'), 'usb-brand-options-1')
  await page.keyboard.press('Enter')
  assert.match(await page.textContent('#usb-brand'), /Pixel/)
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'usb-brand')
}

await withPage(shots, async (page) => {
  assert.ok(await page.isVisible('.preview-notice'))
  assert.equal(await page.getAttribute('.stepper li.active', 'aria-current'), 'step')

  await page.click('[data-language="zh"]')
  await checkPreviewOperations(page)
  await checkDialogs(page)
  await checkSelect(page)
  await screenshotWidths(page, shots, 'preview-zh')
  await page.click('#mode-wireless')
  await screenshotWidths(page, shots, 'preview-wireless-zh')

  await page.click('[data-language="en"]')
  assert.equal(await page.getAttribute('html', 'lang'), 'en')
  assert.equal(await page.textContent('.product-name'), 'Ombrix Assistant')
  await page.click('#find-devices')
  assert.match(await page.textContent('#error-alert span'), /This is a browser preview\./)
  await page.click('#mode-usb')
  await screenshotWidths(page, shots, 'preview-en')
  await page.click('#help-button')
  await page.screenshot({ path: join(shots, 'help-dialog-en.png') })
  await page.keyboard.press('Escape')
  await page.click('[data-language="zh"]')
  console.log(`page preview: ok, screenshots in ${shots}`)
})
