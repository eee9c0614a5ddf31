import { reportUiEvent } from '../bridge.js'

export const HEARTBEAT_INTERVAL_MS = 60000

// Tells the program that someone is looking at the window; the program turns
// this into at most one daily-active event.
export function createHeartbeat(interval = HEARTBEAT_INTERVAL_MS) {
  let timer = null
  const reportActive = () => {
    if (document.visibilityState === 'visible' && document.hasFocus()) reportUiEvent('app_active')
  }
  return {
    start() {
      reportActive()
      timer = setInterval(reportActive, interval)
      window.addEventListener('focus', reportActive)
      document.addEventListener('visibilitychange', reportActive)
    },
    stop() {
      clearInterval(timer)
      window.removeEventListener('focus', reportActive)
      document.removeEventListener('visibilitychange', reportActive)
    },
  }
}
