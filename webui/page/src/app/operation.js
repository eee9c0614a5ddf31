export const PREVIEW_TEXT = '当前为浏览器界面预览。请在 Ombrix助手桌面应用中连接真实手机。'
export const GENERIC_FAILURE = '操作未完成，请重试或通过“反馈问题”联系我们'

// The error line of a failed operation: the message with its code and stage,
// or the generic text for failures that carry no message (a plain text from
// the channel) and for the page's own script errors, whose message means
// nothing to the user.
export function failureText(error) {
  const message = error && typeof error === 'object' && !(error instanceof Error) ? error.message : ''
  if (typeof message !== 'string' || message === '') return GENERIC_FAILURE
  return `${message}（${error.code} / ${error.stage}）`
}

// The only road for a device operation: one at a time, none while an update
// installs, and never queued — a request that finds the page busy is dropped.
export function createRunOperation(state, inDesktop) {
  return async function runOperation(label, work) {
    if (state.busyLabel !== '' || state.installing) return
    state.errorText = ''
    state.noticeText = ''
    if (!inDesktop) {
      state.errorText = PREVIEW_TEXT
      return
    }
    state.busyLabel = label
    try {
      await work()
    } catch (error) {
      state.errorText = failureText(error)
    } finally {
      state.busyLabel = ''
    }
  }
}
