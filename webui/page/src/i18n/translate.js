import { inlinePhrases } from './inlinePhrases.js'
import { translateInspectionDetail } from './inspectionDetail.js'
import { displayLanguage } from './store.js'
import { translations } from './translations.js'

const english = new Map(translations)

// Longest first so that a key is replaced before any shorter key inside it;
// the sort is stable, so keys of equal length keep their table order.
const piecewiseKeys = translations
  .filter(([key]) => key.length > 1)
  .sort((a, b) => b[0].length - a[0].length)

const hasChinese = /[\u4e00-\u9fff]/
const automaticCount = /^(\d+) \/ (\d+) 自动项已完成$/
const inProgress = /^正在([\s\S]+)…$/
const restore = /^恢复([\s\S]+)$/
const processLimit = /^进程数量上限：([\s\S]+)$/

function replaceEach(text, pairs) {
  return pairs.reduce((result, [zh, en]) => result.split(zh).join(en), text)
}

function translatePiecewise(text) {
  return replaceEach(replaceEach(text, inlinePhrases), piecewiseKeys)
    .replace(/[\d,]+ 个/g, (run) => `${run.slice(0, -2)} processes`)
    .replaceAll('；', '; ')
    .replaceAll('：', ': ')
}

function translateEnglish(text) {
  const exact = english.get(text)
  if (exact !== undefined) return exact

  const trimmed = text.trim()
  const padded = english.get(trimmed)
  if (padded !== undefined) {
    const start = text.indexOf(trimmed)
    return text.slice(0, start) + padded + text.slice(start + trimmed.length)
  }

  let match = automaticCount.exec(text)
  if (match) return `${match[1]} / ${match[2]} automatic items done`
  match = inProgress.exec(text)
  if (match) return `In progress: ${translate(match[1])}…`
  match = restore.exec(text)
  if (match && english.has(match[1])) return `Restore ${translate(match[1])}`
  match = processLimit.exec(text)
  if (match) return `Process limit: ${match[1]}`

  return translateInspectionDetail(text) ?? translatePiecewise(text)
}

// Every shown text passes through here at render time; reading
// displayLanguage makes each view re-render when the language changes.
export function translate(value) {
  const text = value == null ? '' : String(value)
  if (displayLanguage.value === 'zh' || !hasChinese.test(text)) return text
  return translateEnglish(text)
}
