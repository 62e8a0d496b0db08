import { act, fireEvent, screen, waitFor } from '@testing-library/react'
import { describe, expect, it } from 'vitest'
import type { ActivityRow } from '@/app/dashboard/dashboard-data'
import { ReportDialog } from '@/app/views/activity/report-dialog'
import { i18n } from '@/i18n'
import { admin_base_url } from '@/lib/settings'
import { install_fake_native } from '../fake-native'
import { renderPage } from '../support/render-page'

const row: ActivityRow = {
  id: '1',
  kind: 'llm.error',
  summary: 'stream closed',
  status: 'failed',
  when: '',
  detail: '',
  ts: '2026-03-01T08:00:00Z',
  payload: { conversation_id: 'conv-1' },
  error: 'stream closed',
}

const EVENT = 'diagnostic-bundle-done'
const text = () => screen.getByTestId('activity-report-text').textContent ?? ''

function open(table = {}, options = {}) {
  const native = install_fake_native(window, { diagnostic_bundle: { result: null }, 'plugin:app|version': { result: '0.7.1' }, ...table }, options)
  let closed = 0
  const view = renderPage(<ReportDialog row={row} onClose={() => (closed += 1)} />, { native })
  return { native, view, closed: () => closed }
}

describe('report dialog bundle runs', () => {
  it('listens before it asks, then shows the first bundle and stops listening', async () => {
    const { native } = open()
    await waitFor(() => expect(native.callsOf('diagnostic_bundle')).toHaveLength(1))
    expect(native.callsOf('diagnostic_bundle')[0].args).toEqual({ adminUrl: admin_base_url, lang: 'zh' })
    expect(native.listenerCount(EVENT)).toBe(1)
    expect(text()).toContain(i18n.t('activity.detail.reportCollecting'))
    act(() => native.emit(EVENT, 'bundle one'))
    act(() => native.emit(EVENT, 'bundle two'))
    await waitFor(() => expect(text()).toMatch(/客户端版本: quarn v0\.7\.1\n\nbundle one$/))
    expect(native.listenerCount(EVENT)).toBe(0)
  })

  it('counts an absent payload as an empty bundle', async () => {
    const { native } = open()
    await waitFor(() => expect(native.callsOf('diagnostic_bundle')).toHaveLength(1))
    act(() => native.emit(EVENT, null))
    await waitFor(() => expect(text()).toMatch(/quarn v0\.7\.1\n\n$/))
  })

  it.each([
    ['the command is refused', { diagnostic_bundle: { error: 'Command diagnostic_bundle not found' } }, {}],
    ['the event cannot be listened to', {}, { listenFails: true }],
  ])('says the diagnostics are unavailable when %s', async (_, table, options) => {
    const { native } = open(table, options)
    await waitFor(() => expect(text()).toContain(i18n.t('activity.detail.reportDiagUnavailable')))
    expect(text()).toContain('会话 ID: conv-1')
    if ('listenFails' in options) expect(native.callsOf('diagnostic_bundle')).toEqual([])
    expect(native.listenerCount(EVENT)).toBe(0)
  })

  it('runs again in the new language when the language changes while open', async () => {
    const { native } = open()
    await waitFor(() => expect(native.callsOf('diagnostic_bundle')).toHaveLength(1))
    act(() => native.emit(EVENT, '诊断'))
    await waitFor(() => expect(text()).toContain('诊断'))
    await act(() => i18n.changeLanguage('en'))
    await waitFor(() => expect(native.callsOf('diagnostic_bundle')).toHaveLength(2))
    expect(native.callsOf('diagnostic_bundle')[1].args).toEqual({ adminUrl: admin_base_url, lang: 'en' })
    expect(text()).toContain('Collecting local network environment')
    expect(text()).toContain('Conversation ID: conv-1')
    act(() => native.emit(EVENT, 'diagnostics'))
    await waitFor(() => expect(text()).toMatch(/\n\ndiagnostics$/))
    expect(native.listenerCount(EVENT)).toBe(0)
  })

  it('drops a late answer once closed, and closes from the close button', async () => {
    const { native, view, closed } = open()
    await waitFor(() => expect(native.listenerCount(EVENT)).toBe(1))
    fireEvent.click(screen.getByTestId('activity-report-close'))
    expect(closed()).toBe(1)
    view.unmount()
    expect(native.listenerCount(EVENT)).toBe(0)
    expect(() => native.emit(EVENT, 'late')).not.toThrow()
  })
})
