// Headless Debian Chromium with a throw-away profile, pointed at the built
// page served on loopback.
import { mkdtemp, mkdir, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { chromium } from 'playwright-core'
import { headerFaults, ringFaults } from './pageChecks.js'
import { serveDist } from './serve.mjs'

export const pageRoot = resolve(import.meta.dirname, '../..')

export async function withPage(shots, run, { initScript } = {}) {
  const profile = await mkdtemp(join(tmpdir(), 'ombrix-page-chromium-'))
  const server = await serveDist(join(pageRoot, 'dist'))
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    locale: 'zh-CN',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run'],
  })
  try {
    await mkdir(shots, { recursive: true })
    if (initScript) await browser.addInitScript(initScript)
    const page = await browser.newPage()
    const errors = []
    page.on('pageerror', (error) => errors.push(error.message))
    page.on('console', (message) => message.type() === 'error' && errors.push(message.text()))
    await page.goto(`${server.url}/index.html`)
    await page.waitForSelector('.app-header')
    await run(page)
    if (errors.length) throw new Error(`page errors: ${errors.join('; ')}`)
  } finally {
    await browser.close()
    server.close()
    await rm(profile, { recursive: true, force: true })
  }
}

export async function screenshotWidths(page, shots, name) {
  for (const width of [700, 950, 1250]) {
    await page.setViewportSize({ width, height: 800 })
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth)
    if (overflow > 0) throw new Error(`${name}: ${overflow}px of horizontal overflow at ${width}px`)
    const faults = [...await page.evaluate(headerFaults), ...await page.evaluate(ringFaults)]
    if (faults.length) throw new Error(`${name} at ${width}px: ${faults.join('; ')}`)
    await page.screenshot({ path: join(shots, `${name}-${width}.png`) })
  }
}
