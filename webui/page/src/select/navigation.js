// Moving the active option of a list: disabled options are never active.

export function edgeEnabled(options, fromEnd) {
  const order = options.map((_, i) => i)
  if (fromEnd) order.reverse()
  return order.find((i) => !options[i].disabled) ?? -1
}

export function stepEnabled(options, from, delta) {
  const count = options.length
  for (let n = 1; n <= count; n++) {
    const i = (((from + delta * n) % count) + count) % count
    if (!options[i].disabled) return i
  }
  return -1
}

export function typeaheadMatch(options, typed) {
  return options.findIndex((o) => !o.disabled && o.label.toLowerCase().startsWith(typed))
}
