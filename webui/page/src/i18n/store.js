import { computed, readonly, ref } from 'vue'
import { inDesktopApp, invoke } from '../bridge.js'

export const storageKey = 'ombrix-assistant-language'

const preference = ref('system')
const systemLanguage = ref('en')
let detectionGeneration = 0
let started = false

export const languagePreference = readonly(preference)
export const displayLanguage = computed(() =>
  preference.value === 'system' ? systemLanguage.value : preference.value,
)

export function languageOf(tag) {
  return /^zh([-_]|$)/i.test(String(tag ?? '')) ? 'zh' : 'en'
}

function browserLanguage() {
  const nav = globalThis.navigator
  return nav?.languages?.[0] || nav?.language || 'en'
}

function readPreference() {
  try {
    const stored = globalThis.localStorage?.getItem(storageKey)
    return stored === 'zh' || stored === 'en' ? stored : 'system'
  } catch {
    return 'system'
  }
}

function applyLanguage() {
  const root = globalThis.document?.documentElement
  if (root) root.lang = displayLanguage.value === 'en' ? 'en' : 'zh-CN'
}

// Detections overlap (start, focus, languagechange, the button); only the
// newest one may apply, so a slow answer never overrides a fresher one.
export async function detectSystemLanguage() {
  const generation = ++detectionGeneration
  let tag = browserLanguage()
  if (inDesktopApp()) {
    try {
      const answer = await invoke('system_locale')
      if (typeof answer === 'string' && answer !== '') tag = answer
    } catch {
      // the browser's language stands in
    }
  }
  if (generation !== detectionGeneration) return
  systemLanguage.value = languageOf(tag)
  applyLanguage()
}

export function setLanguagePreference(value) {
  preference.value = value === 'zh' || value === 'en' ? value : 'system'
  try {
    globalThis.localStorage?.setItem(storageKey, preference.value)
  } catch {
    // the choice then lasts until the page reloads
  }
  applyLanguage()
  if (preference.value === 'system') return detectSystemLanguage()
}

export function initLanguage() {
  if (started) return
  started = true
  preference.value = readPreference()
  systemLanguage.value = languageOf(browserLanguage())
  applyLanguage()
  if (preference.value === 'system') detectSystemLanguage()
  window.addEventListener('languagechange', () => detectSystemLanguage())
  window.addEventListener('focus', () => {
    if (preference.value === 'system') detectSystemLanguage()
  })
}
