import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { setLanguagePreference } from '@/i18n'
import FeedbackDialog from './FeedbackDialog.vue'

const records = (count) => Array.from({ length: count }, (_, i) => ({ operation: 'devices', duration_ms: i }))

// The program as the dialog sees it: submissions answer from a queue of
// outcomes; diagnostics_entries answers what the test hands it.
function desktopApp({ entries = records(3), outcomes = [] } = {}) {
  const sent = []
  const invoke = vi.fn(async (command, args) => {
    if (command === 'diagnostics_entries') return typeof entries === 'function' ? entries() : entries
    sent.push(args.request)
    const outcome = outcomes.shift() ?? { id: 'abc123' }
    if (typeof outcome === 'string') throw outcome
    return outcome
  })
  window.__OMBRIX__ = { invoke }
  return { invoke, sent }
}

async function openDialog() {
  const wrapper = mount(FeedbackDialog, { props: { open: true }, attachTo: document.body })
  await wrapper.find('#feedback-description').setValue('无法连接到手机')
  return wrapper
}

const submit = async (wrapper) => {
  await wrapper.find('form').trigger('submit')
  await flushPromises()
}

beforeAll(() => setLanguagePreference('zh'))
afterEach(() => {
  delete window.__OMBRIX__
  document.body.innerHTML = ''
})

describe('FeedbackDialog', () => {
  it('reuses the request key only for an unchanged form', async () => {
    const { sent } = desktopApp({ outcomes: ['网络连接失败，内容已保留，请重试', new Error('lost'), 'x', 'y'] })
    const wrapper = await openDialog()

    await submit(wrapper)
    expect(wrapper.find('[role=alert]').text()).toBe('网络连接失败，内容已保留，请重试')
    await submit(wrapper)
    expect(wrapper.find('[role=alert]').text()).toBe('提交未确认，填写内容已保留，请重试。')
    expect(sent[1].request_key).toBe(sent[0].request_key)
    expect(sent[0].request_key).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/)

    await wrapper.find('#feedback-contact').setValue('  me@example.org ')
    await submit(wrapper)
    expect(sent[2].request_key).not.toBe(sent[1].request_key)
    expect(sent[2]).toMatchObject({ description: '无法连接到手机', contact: 'me@example.org', logs: [] })

    await wrapper.find('input[type=checkbox]').setValue(true)
    await flushPromises()
    await submit(wrapper)
    expect(sent[3].request_key).not.toBe(sent[2].request_key)
    expect(sent[3].logs).toHaveLength(3)
  })

  it('keeps the key after a success and starts a new one after "继续反馈"', async () => {
    const { sent } = desktopApp({ outcomes: [{ id: 'e1' }, { id: 'e2' }] })
    const wrapper = await openDialog()
    await submit(wrapper)
    expect(wrapper.find('#feedback-title').text()).toBe('反馈已提交')
    expect(wrapper.find('strong').text()).toBe('#e1')

    await wrapper.find('button.secondary').trigger('click')
    expect(wrapper.find('#feedback-description').element.value).toBe('')
    await wrapper.find('#feedback-description').setValue('第二次反馈内容')
    await submit(wrapper)
    expect(sent[1].request_key).not.toBe(sent[0].request_key)
  })

  it.each([
    [500, 100, 400],
    [40, 40, 0],
  ])('attaches the newest of %i records: %i from number %i', async (count, kept, first) => {
    const { sent } = desktopApp({ entries: records(count) })
    const wrapper = await openDialog()
    await wrapper.find('input[type=checkbox]').setValue(true)
    await flushPromises()
    await submit(wrapper)
    expect(sent[0].logs).toHaveLength(kept)
    expect(sent[0].logs[0].duration_ms).toBe(first)
    expect(sent[0].logs.at(-1).duration_ms).toBe(count - 1)
  })

  it('drops log answers that belong to an earlier state of the box', async () => {
    const answers = []
    const { sent } = desktopApp({ entries: () => new Promise((resolve) => answers.push(resolve)) })
    const wrapper = await openDialog()
    const box = wrapper.find('input[type=checkbox]')
    await box.setValue(true)
    await box.setValue(false)
    expect(wrapper.text()).not.toContain('正在读取日志…')
    await box.setValue(true)
    answers[0](records(5))
    await flushPromises()
    expect(wrapper.text()).toContain('正在读取日志…')
    answers[1](records(2))
    await flushPromises()
    expect(wrapper.text()).not.toContain('正在读取日志…')
    await submit(wrapper)
    expect(sent[0].logs).toHaveLength(2)
  })

  it('blocks submission while the log read has failed', async () => {
    const { invoke } = desktopApp({ entries: () => Promise.reject('refused') })
    const wrapper = await openDialog()
    await wrapper.find('input[type=checkbox]').setValue(true)
    await flushPromises()
    expect(wrapper.find('[role=alert]').text()).toBe('无法读取日志，请取消勾选后提交，或稍后重试。')
    expect(wrapper.find('button[type=submit]').element.disabled).toBe(true)
    await submit(wrapper)
    expect(invoke).toHaveBeenCalledTimes(1)
  })

  it('refuses to submit outside the desktop app', async () => {
    const wrapper = await openDialog()
    await submit(wrapper)
    expect(wrapper.find('[role=alert]').text()).toBe('请在桌面应用中提交反馈。')
  })
})
