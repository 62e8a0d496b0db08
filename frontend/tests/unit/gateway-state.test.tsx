import { act, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react'
import { describe, expect, it, vi } from 'vitest'
import { useDashboard } from '@/app/dashboard/use-dashboard'
import { StatusCard } from '@/app/views/overview/status-card'
import { SoftwareView } from '@/app/views/software/software-view'
import { i18n } from '@/i18n'
import { install_fake_native } from '../fake-native'
import { renderPage } from '../support/render-page'

const applied = (base_url: string, ok = true) => ({ ok, result: { base_url, models_written: 3, plugins_enabled: 0 } })

describe('gateway state of the dashboard', () => {
  it.each([
    ['an apply through the gateway', applied('https://gw.example/v1'), true],
    ['an apply that left Codex on its own login', applied('chatgpt-native'), false],
    ['a failed apply', applied('https://gw.example/v1', false), false],
  ])('%s', async (_, payload, connected) => {
    const native = install_fake_native(window, { activity_log: { result: [] } })
    const { result } = renderHook(() => useDashboard())
    await waitFor(() => expect(native.listenerCount('config-applied')).toBe(1))
    act(() => native.emit('config-applied', payload))
    expect(result.current.data.gateway.connected).toBe(connected)
    // The native side's marker for "Codex on its own login" is no address to show.
    expect(result.current.data.gateway.baseUrl).toBe(payload.result.base_url === 'chatgpt-native' ? '' : payload.result.base_url)
  })

  it('ends the connection when the page gives Codex back', async () => {
    const native = install_fake_native(window, { activity_log: { result: [] } })
    const { result } = renderHook(() => useDashboard())
    await waitFor(() => expect(native.listenerCount('config-applied')).toBe(1))
    act(() => native.emit('config-applied', applied('https://gw.example/v1')))
    act(() => {
      window.dispatchEvent(new Event('quarn:codex-given-back'))
    })
    expect(result.current.data.gateway).toEqual({ connected: false, baseUrl: '', modelsConfigured: 0 })
  })
})

describe('Software settings give Codex back', () => {
  const noop = () => {}
  const view = <SoftwareView onNavigate={noop} onLogout={noop} onInstallCodex={noop} onCheckUpdate={noop} />

  it('after a cleanup', async () => {
    const given_back = vi.fn()
    window.addEventListener('quarn:codex-given-back', given_back)
    renderPage(view, { native: { codex_running: { result: false }, cleanup_codex_managed: { result: 'cleaned' } } })
    await act(async () => fireEvent.click(screen.getByTestId('shell-cleanup')))
    await act(async () => fireEvent.click(screen.getByTestId('codex-op-confirm-yes')))
    await screen.findByText('cleaned')
    expect(given_back).toHaveBeenCalledTimes(1)
    window.removeEventListener('quarn:codex-given-back', given_back)
  })

  it('after switching to ChatGPT login, and not after a refused switch', async () => {
    const given_back = vi.fn()
    window.addEventListener('quarn:codex-given-back', given_back)
    const { native } = renderPage(view, { native: { get_chatgpt_login: { result: false }, set_chatgpt_login: { error: 'policy' } } })
    const toggle = await screen.findByTestId('shell-chatgpt-toggle')
    await act(async () => fireEvent.click(toggle))
    await waitFor(() => expect(native.callsOf('set_chatgpt_login')).toHaveLength(1))
    expect(given_back).not.toHaveBeenCalled()
    native.set('set_chatgpt_login', { result: null })
    await act(async () => fireEvent.click(screen.getByTestId('shell-chatgpt-toggle')))
    await waitFor(() => expect(given_back).toHaveBeenCalledTimes(1))
    window.removeEventListener('quarn:codex-given-back', given_back)
  })
})

describe('Overview headline', () => {
  it.each([
    [true, 1],
    [false, 0],
  ])('good %s shows the connected line %i times', (good, lines) => {
    void i18n.changeLanguage('en')
    render(<StatusCard good={good} models={4} workspace="Acme" tier="" />)
    expect(screen.queryAllByText('Codex connected to the workspace · gateway OK · 4 models available')).toHaveLength(lines)
  })
})
