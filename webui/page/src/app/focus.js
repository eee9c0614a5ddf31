// Where the keyboard focus goes when the control that held it is disabled or
// removed by what it started: back to that control when it is usable again,
// else on to the first of these places that is shown — the outcome of the
// operation, then the heading of the step. Never the page body.
const nextPlaces = [
  '#error-alert',
  '#notice',
  '#setup-panel .message[role="status"]',
  '#setup-panel .setup-failure',
  '.page-heading h1',
]

// Lost also when it stays on a control of a dialog that has closed.
export function focusLost(doc = document) {
  const active = doc.activeElement
  return !active || active === doc.body || !active.isConnected || active.disabled === true
    || Boolean(active.closest('dialog:not([open])'))
}

const usable = (element) => Boolean(element?.isConnected && !element.disabled && element.getClientRects().length > 0)

export function moveFocusOn(control = null, doc = document) {
  if (!focusLost(doc)) return
  const places = nextPlaces.map((selector) => doc.querySelector(selector))
  const target = [control, ...places].find(usable)
  target?.focus()
}
