import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

// A system_locale whose answers the test releases in any order.
function pendingLocales() {
  const calls = []
  window.__OMBRIX__ = {
    invoke: vi.fn(() => new Promise((resolve, reject) => calls.push({ resolve, reject }))),
  }
  return calls
}

async function freshStore() {
  vi.resetModules()
  return import('./store.js')
}

// Starts a fresh store and keeps its window listeners to itself, so that the
// stores of earlier tests never answer this test's events.
function start(store) {
  const listeners = {}
  vi.spyOn(window, 'addEventListener').mockImplementation((type, handler) => {
    listeners[type] = handler
  })
  store.initLanguage()
  return listeners
}

const settle = () => new Promise((resolve) => setTimeout(resolve))

beforeEach(() => localStorage.clear())
afterEach(() => {
  delete window.__OMBRIX__
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('languageOf', () => {
  it.each([
    ['zh', 'zh'], ['zh-CN', 'zh'], ['ZH_tw', 'zh'], ['zh-Hans-CN', 'zh'],
    ['zhx', 'en'], ['en-US', 'en'], ['de-DE', 'en'], ['', 'en'], ['C', 'en'],
  ])('%s gives %s', async (tag, language) => {
    const { languageOf } = await freshStore()
    expect(languageOf(tag)).toBe(language)
  })
})

describe('language store', () => {
  it.each([
    ['fr', 'system', 'zh', 'zh-CN'],
    ['en', 'en', 'en', 'en'],
    [null, 'system', 'zh', 'zh-CN'],
  ])('stored %s gives preference %s', async (stored, preference, display, lang) => {
    if (stored) localStorage.setItem('ombrix-assistant-language', stored)
    vi.stubGlobal('navigator', { languages: ['zh-CN'], language: 'zh-CN' })
    const store = await freshStore()
    start(store)
    await settle()
    expect(store.languagePreference.value).toBe(preference)
    expect(store.displayLanguage.value).toBe(display)
    expect(document.documentElement.lang).toBe(lang)
  })

  it('lets only the newest detection apply', async () => {
    const calls = pendingLocales()
    const store = await freshStore()
    start(store)
    store.setLanguagePreference('en')
    store.setLanguagePreference('system')
    expect(calls).toHaveLength(2)
    calls[1].resolve('zh_CN')
    await settle()
    calls[0].resolve('en-US')
    await settle()
    expect(store.displayLanguage.value).toBe('zh')
    expect(localStorage.getItem('ombrix-assistant-language')).toBe('system')
  })

  it.each([
    ['null', (call) => call.resolve(null)],
    ['an empty tag', (call) => call.resolve('')],
    ['a failure', (call) => call.reject('unknown command')],
  ])('falls back to the browser language on %s', async (_, answer) => {
    vi.stubGlobal('navigator', { languages: [], language: 'zh-TW' })
    const calls = pendingLocales()
    const store = await freshStore()
    start(store)
    answer(calls[0])
    await settle()
    expect(store.displayLanguage.value).toBe('zh')
  })

  it('asks again on focus only while following the system', async () => {
    const calls = pendingLocales()
    const store = await freshStore()
    const listeners = start(store)
    listeners.focus()
    store.setLanguagePreference('zh')
    listeners.focus()
    listeners.languagechange()
    expect(calls).toHaveLength(3)
  })
})
