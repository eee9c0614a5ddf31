// The program's inspection detail: "Android <release> / API <sdk>：<state>".
// Its Chinese wording varies with the phone's state, so it is recognised by
// its markers and rendered as whole English sentences.
const detail = /^(Android [\s\S]*? \/ API \d+)：[\s\S]+$/

const alsoOnPhone = ' Alternatively, enable Disable child process restrictions in phone Developer options.'

function computerSentence(text) {
  if (text.includes('已回读：幻影进程监控已关闭')) {
    return 'Phantom process monitoring is disabled (readback confirmed).'
  }
  if (text.includes('可在电脑一键解除')) {
    return 'Phantom process monitoring is enabled. Remove restrictions on this computer; original values are saved and changes are read back.'
  }
  if (text.includes('恢复记录存在冲突')) {
    return 'Recovery record conflict. Review and archive the old record before automatic changes.'
  }
  return 'Automatic computer writes are not adapted for this version. Enable the phone switch, then check again.'
}

function phoneSentence(text) {
  if (text.includes('已回读：子进程监控已停用')) {
    return 'Child process monitoring is disabled (readback confirmed). This is a phone step, separate from automatic computer actions.'
  }
  if (text.includes('当前仍启用子进程监控')) {
    return 'Open Developer options on the phone and enable Disable child process restrictions. Monitoring is currently enabled. Return and check again. This is a phone step.'
  }
  return 'Open Developer options and look for Disable child process restrictions. The current state is not confirmed. Do not change Background process limit. Check again after the phone action.'
}

// The English of an inspection detail, or null when the text is none.
export function translateInspectionDetail(text) {
  const match = detail.exec(text)
  if (!match) return null
  const prefix = match[1]
  if (text.includes('也可在手机开发者选项')) return `${prefix}: ${computerSentence(text)}${alsoOnPhone}`
  return `${prefix}: ${phoneSentence(text)}`
}
