import { mount } from '@vue/test-utils'
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { setLanguagePreference } from '@/i18n'
import AppSelect from './AppSelect.vue'

const brands = [
  { value: 'xiaomi', label: '小米 / Redmi / POCO' },
  { value: 'pixel', label: 'Pixel / 原生 Android' },
  { value: 'huawei', label: '华为 / 荣耀', disabled: true },
  { value: 'pico', label: 'Pico' },
  { value: 'other', label: '其他 Android' },
]

let wrapper
function mountSelect(props = {}) {
  wrapper = mount(AppSelect, {
    props: { id: 'brand', label: '手机品牌', options: brands, ...props },
    attachTo: document.body,
  })
  return wrapper
}
beforeAll(() => setLanguagePreference('zh'))
afterEach(() => wrapper?.unmount())

const control = () => wrapper.find('#brand')
const press = (key, init = {}) => control().trigger('keydown', { key, ...init })
const activeId = () => control().attributes('aria-activedescendant')
const isOpen = () => control().attributes('aria-expanded') === 'true'
const chosen = () => wrapper.emitted('update:modelValue')?.map(([v]) => v) ?? []

describe('AppSelect keyboard', () => {
  it.each([
    ['ArrowDown', 'brand-options-0'],
    ['ArrowUp', 'brand-options-4'],
    ['Home', 'brand-options-0'],
    ['End', 'brand-options-4'],
  ])('%s on a closed control with nothing selected opens it at %s', async (key, id) => {
    mountSelect()
    await press(key)
    expect(isOpen()).toBe(true)
    expect(control().attributes('aria-controls')).toBe('brand-options')
    expect(activeId()).toBe(id)
  })

  it('opens on the selected option and moves past disabled ones, wrapping around', async () => {
    mountSelect({ modelValue: 'pixel' })
    await press('Enter')
    expect(activeId()).toBe('brand-options-1')
    await press('ArrowDown')
    expect(activeId()).toBe('brand-options-3')
    await press('ArrowDown')
    await press('ArrowDown')
    expect(activeId()).toBe('brand-options-0')
    await press('ArrowUp')
    expect(activeId()).toBe('brand-options-4')
  })

  it('Enter and Space choose the active option, close and keep the focus', async () => {
    mountSelect()
    await press('ArrowDown')
    await press('ArrowDown')
    await press(' ')
    expect(chosen()).toEqual(['pixel'])
    expect(isOpen()).toBe(false)
    expect(document.activeElement).toBe(control().element)
  })

  it('Escape closes only the list; the event does not reach an enclosing dialog', async () => {
    mountSelect()
    await press('ArrowDown')
    const outer = vi.fn()
    document.body.addEventListener('keydown', outer)
    await press('Escape')
    document.body.removeEventListener('keydown', outer)
    expect(isOpen()).toBe(false)
    expect(outer).not.toHaveBeenCalled()
    expect(chosen()).toEqual([])
  })

  it('type-ahead matches the source label prefix and forgets after 700 ms', async () => {
    vi.useFakeTimers()
    try {
      mountSelect()
      await press('p')
      expect(isOpen()).toBe(true)
      expect(activeId()).toBe('brand-options-1')
      await press('i')
      await press('c')
      expect(activeId()).toBe('brand-options-3')
      vi.advanceTimersByTime(701)
      await press('p')
      expect(activeId()).toBe('brand-options-1')
      await press('x', { ctrlKey: true })
      expect(activeId()).toBe('brand-options-1')
    } finally {
      vi.useRealTimers()
    }
  })

  it('Tab closes without a choice', async () => {
    mountSelect()
    await press('ArrowDown')
    await press('Tab')
    expect(isOpen()).toBe(false)
    expect(chosen()).toEqual([])
  })
})

describe('AppSelect choices', () => {
  it('a disabled option can be neither chosen nor made active', async () => {
    mountSelect()
    await control().trigger('click')
    const option = document.getElementById('brand-options-2')
    option.dispatchEvent(new Event('pointermove'))
    option.click()
    expect(chosen()).toEqual([])
    expect(activeId()).toBe('brand-options-0')
  })

  it('with every option disabled nothing becomes active', async () => {
    mountSelect({ options: brands.map((b) => ({ ...b, disabled: true })) })
    await press('ArrowDown')
    await press('Enter')
    expect(activeId()).toBeUndefined()
    expect(chosen()).toEqual([])
  })

  it('an empty list shows its notice and offers nothing', async () => {
    mountSelect({ options: [] })
    await press('ArrowDown')
    expect(document.querySelector('#brand-options').textContent).toContain('暂无可选项')
    expect(document.querySelectorAll('[role="option"]')).toHaveLength(0)
  })

  it('a disabled control does not open, and disabling an open one closes it', async () => {
    mountSelect()
    await press('ArrowDown')
    await wrapper.setProps({ disabled: true })
    expect(isOpen()).toBe(false)
    await control().trigger('click')
    expect(isOpen()).toBe(false)
  })

  it('closes without a choice on a press outside or a scroll behind the list', async () => {
    mountSelect()
    await press('ArrowDown')
    document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }))
    await wrapper.vm.$nextTick()
    expect(isOpen()).toBe(false)
    await press('ArrowDown')
    document.dispatchEvent(new Event('scroll'))
    await wrapper.vm.$nextTick()
    expect(isOpen()).toBe(false)
    expect(chosen()).toEqual([])
  })
})
