// Collects the Chinese texts of the program's C++ sources that can reach the
// page: error messages, refusals and checklist details. Run directly, it
// prints them as JSON; the page's tests import it so that a message added to
// the program is checked without being copied into a test.
import { readdirSync, readFileSync } from 'node:fs'
import { join, relative, resolve } from 'node:path'

export const sourceRoot = resolve(import.meta.dirname, '../../../..')
const sourceDirectories = ['shell', 'device', 'telemetry', 'platform']
const hasHan = /[\u4e00-\u9fff]/

// Texts of the program that never reach the page: the native menu, the
// start-up failure written to the terminal, and the keywords that pick an
// error's code from its message.
const notForThePage = new Set([
  'shell/main/lifecycle.cpp 帮助',
  'shell/main/lifecycle.cpp 检查更新',
  'shell/main/main.cpp 无法启动 Ombrix助手: %s\n',
  ...['恢复记录', '无效', '请输入', '另一项', '尚未适配'].map((word) => `shell/diagnostics/app_error.cpp ${word}`),
])

function sourceFiles(directory) {
  return readdirSync(directory, { withFileTypes: true }).flatMap((entry) => {
    const path = join(directory, entry.name)
    if (entry.isDirectory()) return sourceFiles(path)
    return /\.(cpp|cc|hpp|h)$/.test(entry.name) && !/_test\.\w+$/.test(entry.name) ? [path] : []
  })
}

const escapes = { n: '\n', t: '\t', '"': '"', "'": "'", '\\': '\\' }

// The string literals of one source, comments skipped, adjacent literals
// joined as the compiler joins them. Each keeps the code just before and
// after it, which tells whether it is a whole text or a piece of one.
function literals(source) {
  const found = []
  let i = 0
  while (i < source.length) {
    if (source.startsWith('//', i)) i = source.indexOf('\n', i) >>> 0 || source.length
    else if (source.startsWith('/*', i)) i = source.indexOf('*/', i) + 2
    else if (source[i] === "'") i = source.indexOf("'", i + (source[i + 1] === '\\' ? 3 : 2)) + 1
    else if (source[i] === '"') {
      const start = i
      let text = ''
      for (i += 1; source[i] !== '"'; i += 1) {
        text += source[i] === '\\' ? escapes[source[++i]] ?? source[i] : source[i]
      }
      i += 1
      const previous = found.at(-1)
      if (previous && /^\s*$/.test(source.slice(previous.end, start))) {
        previous.text += text
        previous.end = i
      } else found.push({ text, start, end: i })
    } else i += 1
  }
  return found.map(({ text, start, end }) => ({
    text,
    line: source.slice(0, start).split('\n').length,
    before: source.slice(Math.max(0, start - 40), start).trimEnd(),
    after: source.slice(end, end + 40).trimStart(),
  }))
}

// Every Chinese text, with its file and line, marked `piece` when the program
// joins it with others into a longer text, and with `callee` naming the
// function it is handed to.
export function programTexts() {
  return sourceDirectories.flatMap((directory) =>
    sourceFiles(join(sourceRoot, directory)).flatMap((path) => {
      const file = relative(sourceRoot, path)
      return literals(readFileSync(path, 'utf8'))
        .filter(({ text }) => hasHan.test(text) && !notForThePage.has(`${file} ${text}`))
        .map(({ text, line, before, after }) => ({
          file,
          line,
          text,
          piece: before.endsWith('+') || after.startsWith('+'),
          callee: /([A-Za-z_]\w*)\($/.exec(before)?.[1] ?? null,
        }))
    }),
  )
}

if (import.meta.url === `file://${process.argv[1]}`) console.log(JSON.stringify(programTexts(), null, 2))
