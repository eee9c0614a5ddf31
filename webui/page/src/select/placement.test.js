import { describe, expect, it } from 'vitest'
import { placeList } from './placement.js'

const viewport = { width: 1000, height: 800 }
const control = (top, left = 100, width = 300) => ({ top, bottom: top + 44, left, width })

describe('placeList', () => {
  it('opens below with room to spare', () => {
    expect(placeList(control(100), 120, viewport)).toEqual({
      upward: false, maxHeight: 280, height: 122, width: 300, left: 100, top: 150,
    })
  })

  it('opens upwards near the bottom when there is more room above', () => {
    const p = placeList(control(700), 400, viewport)
    expect(p).toMatchObject({ upward: true, maxHeight: 280, height: 280, top: 700 - 280 - 6 })
  })

  it('stays below when the list fits there, even with more room above', () => {
    expect(placeList(control(600), 60, viewport).upward).toBe(false)
  })

  it('keeps the list inside the window horizontally and at least 40 pixels high', () => {
    const p = placeList({ top: 770, bottom: 790, left: 900, width: 1200 }, 500, { width: 600, height: 800 })
    expect(p).toMatchObject({ width: 584, left: 8 })
    const cramped = placeList({ top: 10, bottom: 790, left: 0, width: 100 }, 500, viewport)
    expect(cramped.maxHeight).toBe(40)
  })
})
