// Texts built around one of the program's messages: the error line of a
// failed operation, the pairing notice with its connection error, the detail
// of a checklist item that could not be read, and that of a system without
// an automatic method. Each applies only when the texts inside translate
// wholly, so a message that no row covers still takes the piecewise rule.
const code = String.raw`([\w.-]+)`

const composites = [
  [new RegExp(`^([\\s\\S]+)（${code} / ${code}）$`),
    ([message, failure, stage], english) => english(message) && `${english(message)}（${failure} / ${stage}）`],
  [new RegExp(`^([\\s\\S]+?) ([\\s\\S]+)（${code}）。可手动连接。$`),
    ([notice, message, failure], english) => english(notice) && english(message)
      && `${english(notice)} ${english(message)}（${failure}）. You can connect manually.`],
  [new RegExp(`^([\\s\\S]+)（${code}）。可打开手机设置检查。$`),
    ([message, failure], english) => english(message) && `${english(message)}（${failure}）. Open the phone settings to check it.`],
  [/^(Android [\s\S]*? \/ API \d+) 尚无适配的自动方案，请按手机系统提供的设置操作。$/,
    ([platform]) => `${platform}: No automatic method is adapted for this system yet. Use the settings your phone's system provides.`],
]

// The English of such a text, or null. `english` gives a text's whole
// English, or null when some Chinese would be left.
export function translateComposite(text, english) {
  for (const [pattern, render] of composites) {
    const match = pattern.exec(text)
    const result = match && render(match.slice(1), english)
    if (result) return result
  }
  return null
}
