// The page's only road to the program: the marker global that the desktop
// shell injects before the page's own script runs.
const shell = () => globalThis.window?.__OMBRIX__

export function inDesktopApp() {
  return Boolean(shell())
}

// Resolves with the command's value; rejects with its error value unchanged
// (an object with code/message/stage for device work, or a plain text).
export function invoke(command, args = {}) {
  const bridge = shell()
  if (!bridge) return Promise.reject('not in the desktop app')
  return bridge.invoke(command, args)
}

export function deviceAction(action, fields = {}) {
  return invoke('device_action', { request: { action, ...fields } })
}

// Fire and forget: a lost UI event must never disturb the page.
export function reportUiEvent(event) {
  if (!inDesktopApp()) return
  invoke('report_ui_event', { event }).catch(() => {})
}

// Resolves with a function that stops listening.
export async function listen(event, handler) {
  const bridge = shell()
  if (!bridge) return () => {}
  const id = await bridge.listen(event, handler)
  return () => bridge.unlisten(event, id)
}

// An ordered message channel to pass as a command argument.
export function channel(onMessage) {
  return shell().channel(onMessage)
}
