import { beforeAll, describe, expect, it } from 'vitest'
import { programTexts } from '../../tests/native/programTexts.mjs'
import { setLanguagePreference, translate } from './index.js'

// The program's Chinese texts, read from its C++ sources as they are now.
const texts = programTexts()
const notes = texts.filter((text) => text.callee === 'with_note')
const messages = texts.filter((text) => !text.piece && text.callee !== 'with_note')
const pieces = texts.filter((text) => text.piece)

const hasHan = /[\u4e00-\u9fff]/
const platform = 'Android 14 / API 34'
const where = (text) => `${text.file}:${text.line} ${JSON.stringify(text.text)}`
// Each failure names the program text, where it lives and what English shows.
const untranslated = (cases) =>
  cases.filter(([, shown]) => hasHan.test(translate(shown))).map(([text, shown]) => `${where(text)} shows ${JSON.stringify(translate(shown))}`)

// How the program and the page build longer texts around the program's own:
// each composition lists the texts it is built from and the result.
const compositions = [
  ...messages.map((message) => [message, `${message.text}（adb_failed）。可打开手机设置检查。`]),
  ...messages.map((message) => [message, `配对成功，尚未确认连接。请选择连接服务或填写无线调试主页的连接地址。 ${message.text}（not_connected）。可手动连接。`]),
  ...notes.map((note) => [note, `${platform}：${note.text}。也可在手机开发者选项开启「停用/停止限制子进程」。`]),
  ...pieces.map((piece) => [piece, `${platform}${piece.text}`]).filter(([piece]) => /^[： ]/.test(piece.text)),
  ...pieces.map((piece) => [piece, `关闭幻影进程监控${piece.text}false`]).filter(([piece]) => piece.text.startsWith('；')),
]

describe("the program's messages in English", () => {
  beforeAll(() => setLanguagePreference('en'))

  it('finds the messages in the sources', () => {
    expect(messages.length).toBeGreaterThan(50)
  })

  it('gives every message a text without Chinese', () => {
    expect(untranslated(messages.map((message) => [message, message.text])), 'program messages without an English row').toEqual([])
  })

  it('keeps the code and stage of an error line as they are', () => {
    const changed = messages
      .filter((message) => translate(`${message.text}（busy / validation）`) !== `${translate(message.text)}（busy / validation）`)
      .map(where)
    expect(changed).toEqual([])
    expect(translate('设备操作或更新安装正在进行，请完成后重试（busy / validation）'))
      .toBe('A device operation or an update installation is in progress. Try again when it has finished（busy / validation）')
  })

  it('translates the texts built around them whole', () => {
    expect(untranslated(compositions), 'composed texts left partly Chinese').toEqual([])
  })

  it('knows how every piece the program joins into a longer text is used', () => {
    const used = compositions.map(([, shown]) => shown)
    const unknown = pieces.filter((piece) => !used.some((shown) => shown.includes(piece.text))).map(where)
    expect(unknown, 'pieces of composed texts that no composition above covers').toEqual([])
  })

  it('leaves a message that no row covers to the piecewise rule', () => {
    expect(translate('某个未知错误：原因（busy / validation）')).toBe('某个未知错误: 原因（busy / validation）')
    expect(translate('某个未知错误（adb_failed）。可打开手机设置检查。')).toMatch(/^某个未知错误（adb_failed）。/)
  })
})
