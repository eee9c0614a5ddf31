const EDGE = 14
const GAP = 6
const MARGIN = 8

// Where the floating list goes: below the control unless it fits better
// above, never outside the window.
export function placeList(rect, contentHeight, viewport) {
  const below = viewport.height - rect.bottom - EDGE
  const above = rect.top - EDGE
  const needed = contentHeight + 2
  const upward = below < Math.min(needed, 200) && above > below
  const maxHeight = Math.min(Math.max(upward ? above : below, 40), 280)
  const height = Math.min(needed, maxHeight)
  const width = Math.min(rect.width, viewport.width - 16)
  const left = Math.min(Math.max(rect.left, MARGIN), viewport.width - width - MARGIN)
  const top = upward ? Math.max(rect.top - height - GAP, MARGIN) : rect.bottom + GAP
  return { upward, maxHeight, height, width, left, top }
}
