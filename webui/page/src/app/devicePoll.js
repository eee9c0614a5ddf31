import { watch } from 'vue'
import { deviceAction } from '../bridge.js'

export const POLL_INTERVAL_MS = 5000

// Keeps the adb device list fresh and notices a phone that went away. Any
// change of operation, step, mode or phone bumps the generation, so an answer
// that was asked for before the change never touches the page.
export function createDevicePoll(state, inDesktop, interval = POLL_INTERVAL_MS) {
  let running = false
  let timer = null
  const stopWatch = watch(
    [() => state.busyLabel, () => state.installing, () => state.step, () => state.mode, () => state.inspection?.serial],
    () => state.pollGeneration++,
    { flush: 'sync' },
  )

  function skipped() {
    return running || !inDesktop || state.busyLabel !== '' || state.installing ||
      (state.step === 1 && state.mode !== 'usb')
  }

  async function pass() {
    if (skipped()) return
    running = true
    const generation = state.pollGeneration
    const serial = state.inspection?.serial
    try {
      const devices = await deviceAction('connection_status')
      if (generation !== state.pollGeneration) return
      state.devices = devices
      const online = devices.some((d) => d.serial === serial && d.status === 'device')
      if (state.step === 2 && serial !== undefined && !online) state.connectionLost = true
    } catch (error) {
      if (generation === state.pollGeneration && state.step === 2 && error?.code !== 'busy') {
        state.connectionLost = true
      }
    } finally {
      running = false
    }
  }

  return {
    pass,
    start() {
      pass()
      timer = setInterval(pass, interval)
    },
    stop() {
      clearInterval(timer)
      stopWatch()
      state.pollGeneration++
    },
  }
}
