import { afterEach, describe, expect, it } from 'vitest'
import { install_error_capture, rejection_message } from '@/app/root/error-capture'
import { report_version } from '@/app/root/version-report'
import { admin_base_url } from '@/lib/settings'
import { type CommandTable, install_fake_native } from '../fake-native'

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('error capture', () => {
  let stop: (() => void) | null = null
  afterEach(() => {
    stop?.()
    stop = null
  })

  function rejection(reason: unknown): Event {
    const event = new Event('unhandledrejection') as Event & { reason: unknown }
    event.reason = reason
    return event
  }

  it.each<[string, unknown, string]>([
    ['a text', 'quota fetch failed', 'quota fetch failed'],
    ['an error', new Error('boom'), 'boom'],
    ['an object with a message', { message: 'from object' }, 'from object'],
    ['the number 42', 42, 'unhandledrejection'],
    ['null', null, 'unhandledrejection'],
    ['an error without a message', new Error(''), 'unhandledrejection'],
  ])('names a rejection with %s', (_, reason, message) => {
    expect(rejection_message(reason)).toBe(message)
  })

  it('records every error and reports only those raised while the opt-in holds "1"', async () => {
    const native = install_fake_native(window, { record_client_error: { result: null }, report_error: { result: null } })
    stop = install_error_capture(window)
    const error = new Error('first')
    window.dispatchEvent(new ErrorEvent('error', { message: 'first', error }))
    window.localStorage.setItem('quarn_error_reporting', '1')
    window.dispatchEvent(rejection(42))
    window.dispatchEvent(new ErrorEvent('error', { message: '' }))
    window.localStorage.setItem('quarn_error_reporting', '0')
    window.dispatchEvent(new ErrorEvent('error', { message: 'after opting out' }))
    await flush()
    expect(native.callsOf('record_client_error').map((c) => c.args)).toEqual([
      { message: 'first', kind: 'error' },
      { message: 'unhandledrejection', kind: 'unhandledrejection' },
      { message: 'error', kind: 'error' },
      { message: 'after opting out', kind: 'error' },
    ])
    expect(native.callsOf('report_error').map((c) => c.args)).toEqual([
      { message: 'unhandledrejection', stack: null, kind: 'unhandledrejection' },
      { message: 'error', stack: null, kind: 'error' },
    ])
  })

  it('sends the stack of an error object and swallows failures of both commands', async () => {
    const native = install_fake_native(window, { record_client_error: { error: 'log full' }, report_error: { error: 'offline' } })
    window.localStorage.setItem('quarn_error_reporting', '1')
    stop = install_error_capture(window)
    const unhandled: unknown[] = []
    const on_unhandled = (reason: unknown) => unhandled.push(reason)
    process.on('unhandledRejection', on_unhandled)
    try {
      const reason = new Error('boom')
      window.dispatchEvent(rejection(reason))
      await flush()
      await flush()
      expect(native.callsOf('report_error')[0]?.args).toEqual({ message: 'boom', stack: reason.stack, kind: 'unhandledrejection' })
      expect(unhandled).toEqual([])
    } finally {
      process.off('unhandledRejection', on_unhandled)
    }
  })
})

describe('version report', () => {
  const answer = (text: unknown, extra: CommandTable = {}) =>
    install_fake_native(window, {
      report_version: { reply: 'version-report-result', data: text },
      'plugin:app|version': { result: '0.7.2035' },
      ...extra,
    })

  it.each<[string, unknown, unknown]>([
    ['forced with a minimum', JSON.stringify({ forceUpdate: true, minVersion: '0.8.0' }), { current: '0.7.2035', min: '0.8.0' }],
    ['forced without a minimum', JSON.stringify({ forceUpdate: true }), null],
    ['forced with an empty minimum', JSON.stringify({ forceUpdate: true, minVersion: '' }), null],
    ['not forced', JSON.stringify({ forceUpdate: false, minVersion: '0.8.0' }), null],
    ['forced as a text', JSON.stringify({ forceUpdate: 'true', minVersion: '0.8.0' }), null],
    ['not JSON', '<html>502</html>', null],
    ['JSON null', 'null', null],
  ])('%s', async (_, text, expected) => {
    const native = answer(text)
    await expect(report_version()).resolves.toEqual(expected)
    expect(native.callsOf('report_version')[0]?.args).toMatchObject({ adminUrl: admin_base_url })
  })

  it('forces with an unknown current version when the framework cannot say', async () => {
    answer(JSON.stringify({ forceUpdate: true, minVersion: '1.0.0' }), { 'plugin:app|version': { error: 'unavailable' } })
    await expect(report_version()).resolves.toEqual({ current: '', min: '1.0.0' })
  })

  it('demands nothing when the report fails', async () => {
    install_fake_native(window, { report_version: { reply: 'version-report-result', ok: false, error: 'HTTP 500' } })
    await expect(report_version()).resolves.toBeNull()
  })
})
