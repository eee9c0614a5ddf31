// Checks that run inside the page, the same in Chromium and in the real
// window (where they are sent as source text, so each function stands on
// its own). Each returns the faults it finds, as texts; none means all is well.

// Every header control lies wholly inside the header and the window. The
// frame hides what overflows, so the page's scroll width cannot tell.
export function headerFaults() {
  const round = (box) => [box.left, box.right, box.top, box.bottom].map(Math.round).join(' ')
  const header = document.querySelector('.app-header').getBoundingClientRect()
  const right = Math.min(header.right, window.innerWidth)
  const left = Math.max(header.left, 0)
  return ['.product-name', '.language-switch', '#brand-button', '#help-button'].flatMap((selector) => {
    const box = document.querySelector(selector).getBoundingClientRect()
    const inside = box.left >= left - 0.5 && box.right <= right + 0.5 && box.top >= header.top - 0.5
      && box.bottom <= header.bottom + 0.5
    return inside ? [] : [`${selector} at ${round(box)} leaves the header at ${round(header)} (window ${window.innerWidth})`]
  })
}

// Focuses every control that takes the keyboard focus (inside the open dialog
// when there is one) and checks that its focus ring, the control's box grown
// by the ring's 3 px offset and 3 px width, lies inside the window and inside
// every ancestor that clips what overflows it. WebKit scrolls a focused
// control into view with the next frame, so each is measured after it.
export async function ringFaults() {
  const ring = 6
  const name = (element) => {
    const text = element.id ? `#${element.id}` : `${element.tagName.toLowerCase()}.${[...element.classList].join('.')}`
    const label = (element.getAttribute('aria-label') || element.textContent || '').trim().slice(0, 30)
    return label ? `${text} "${label}"` : text
  }
  const scope = document.querySelector('dialog[open]') ?? document.querySelector('#app')
  const controls = [...scope.querySelectorAll('button, input, textarea, select, a[href], summary, [tabindex]:not([tabindex="-1"])')]
    .filter((element) => !element.disabled && element.getClientRects().length > 0)
  const faults = []
  const before = document.activeElement
  for (const control of controls) {
    control.focus()
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))
    if (document.activeElement !== control) {
      faults.push(`${name(control)} does not take the focus`)
      continue
    }
    // The code entry's input is invisible; its frame shows the ring.
    const shown = control.closest('.code-entry') ?? control
    const box = shown.getBoundingClientRect()
    const edges = { left: box.left - ring, top: box.top - ring, right: box.right + ring, bottom: box.bottom + ring }
    const clips = [{ by: 'the window', left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight }]
    for (let parent = shown.parentElement; parent; parent = parent.parentElement) {
      const style = getComputedStyle(parent)
      if (style.overflowX === 'visible' && style.overflowY === 'visible') continue
      const outer = parent.getBoundingClientRect()
      const left = outer.left + parent.clientLeft
      const top = outer.top + parent.clientTop
      clips.push({ by: name(parent), left, top, right: left + parent.clientWidth, bottom: top + parent.clientHeight })
    }
    for (const clip of clips) {
      const cut = ['left', 'top'].filter((side) => edges[side] < clip[side] - 0.5)
        .concat(['right', 'bottom'].filter((side) => edges[side] > clip[side] + 0.5))
      if (cut.length) faults.push(`the ring of ${name(control)} is cut at its ${cut.join(' and ')} by ${clip.by}`)
    }
  }
  if (before && before !== document.body) before.focus()
  else document.activeElement?.blur()
  return faults
}

// Every text shown meets a contrast of 4.5:1 (3:1 when large) against what
// lies behind it, except the brand colours that stay as designed, given as
// [selector, text colour] pairs. Disabled controls are exempt.
export function contrastFaults(fixedColours) {
  const channels = (colour) => (colour.match(/[\d.]+/g) ?? []).map(Number)
  const hex = ([r, g, b]) => `#${[r, g, b].map((v) => Math.round(v).toString(16).padStart(2, '0')).join('')}`
  const luminance = (rgb) => {
    const [r, g, b] = rgb.slice(0, 3).map((v) => v / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b
  }
  const ratio = (a, b) => {
    const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x)
    return (light + 0.05) / (dark + 0.05)
  }
  const over = ([r, g, b, a = 1], [br, bg, bb]) => [r * a + br * (1 - a), g * a + bg * (1 - a), b * a + bb * (1 - a)]
  // What lies behind an element: its nearest painted backgrounds, every
  // stop of a gradient as a candidate.
  const backgrounds = (element) => {
    const layers = []
    for (let node = element; node; node = node.parentElement) {
      const style = getComputedStyle(node)
      const stops = style.backgroundImage.match(/rgba?\([^)]*\)/g)
      if (stops) return stops.map((stop) => layers.reduceRight((below, layer) => over(layer, below), channels(stop)))
      const colour = channels(style.backgroundColor)
      if ((colour[3] ?? 1) > 0) {
        layers.push(colour)
        if ((colour[3] ?? 1) === 1) break
      }
    }
    const base = [255, 255, 255]
    return [layers.reduceRight((below, layer) => over(layer, below), base)]
  }
  const exempt = (element, colour) => element.closest('button:disabled, [aria-disabled="true"], input:disabled')
    || fixedColours.some(([selector, fixed]) => element.closest(selector) && hex(colour) === fixed)
  const dimmed = (element) => {
    for (let node = element; node; node = node.parentElement) if (Number(getComputedStyle(node).opacity) < 1) return true
    return false
  }
  // WebKit's computed style of ::placeholder is the field's own, so the
  // placeholder's colour is read from the page's rules.
  const placeholderColour = (element) => {
    let colour = null
    for (const sheet of document.styleSheets) {
      for (const rule of sheet.cssRules) {
        const selectors = (rule.selectorText ?? '').split(',').filter((selector) => selector.includes('::placeholder'))
        if (selectors.some((selector) => element.matches(selector.replace('::placeholder', '').trim() || '*'))) {
          colour = rule.style.color || colour
        }
      }
    }
    return colour
  }
  const faults = []
  const check = (element, colourText, text) => {
    const style = getComputedStyle(element)
    const size = parseFloat(style.fontSize)
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700)
    const colour = channels(colourText)
    if (exempt(element, colour) || dimmed(element)) return
    for (const behind of backgrounds(element)) {
      const shown = over(colour, behind)
      const value = ratio(shown, behind)
      if (value < (large ? 3 : 4.5)) {
        faults.push(`"${text.slice(0, 30)}" ${hex(shown)} on ${hex(behind)}: ${value.toFixed(2)}`)
        return
      }
    }
  }
  const scope = document.querySelector('dialog[open]') ?? document.querySelector('#app')
  for (const element of scope.querySelectorAll('*')) {
    if (element.getClientRects().length === 0 || getComputedStyle(element).visibility !== 'visible') continue
    const own = [...element.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.textContent).join('').trim()
    if (own) check(element, getComputedStyle(element).color, own)
    if ((element.placeholder ?? '') !== '' && element.value === '') {
      const colour = placeholderColour(element)
      if (colour) check(element, colour, element.placeholder)
      else faults.push(`the placeholder "${element.placeholder.slice(0, 30)}" has the browser's colour`)
    }
  }
  return [...new Set(faults)]
}

// The brand colours these texts keep as designed, whatever their
// contrast.
export const fixedColours = [
  ['.primary', '#ffffff'],
  ['.text-button', '#227fb5'],
  ['.message:not(.error)', '#387aa4'],
  ['.setup-status', '#5e7485'],
  ['.setup-items li.complete .item-number', '#25834e'],
  ['.device-summary .eyebrow', '#3c91c0'],
  ['.device-summary dt', '#899eac'],
  ['.status-tag', '#3e8d77'],
  ['.feedback-count', '#718b9d'],
  ['.feedback-attachment p', '#718b9d'],
  ['.feedback-privacy', '#718b9d'],
]
