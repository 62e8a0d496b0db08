import { act, fireEvent, screen } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { DashboardContext } from '@/app/dashboard/contexts'
import { initial_dashboard } from '@/app/dashboard/dashboard-data'
import { ModelsView } from '@/app/views/models/models-view'
import { renderPage } from '../support/render-page'

const ready = {
  ...initial_dashboard([]),
  gateway: { connected: true, baseUrl: 'https://gw.example/v1', modelsConfigured: 3 },
  codex: { installed: true, version: '26.1.0', running: true, autoUpdate: true },
  modelsStatus: 'ready' as const,
  models: ['a', 'b', 'c'].map((name) => ({ name, provider: '', kind: '', price: '' })),
}

beforeEach(() => {
  vi.useFakeTimers()
})

afterEach(() => {
  vi.useRealTimers()
})

const flush = () => act(() => vi.advanceTimersByTimeAsync(0))

describe('leaving the Models view', () => {
  it('stops the test-all run and drops the subscription', async () => {
    const view = renderPage(
      <DashboardContext.Provider value={ready}>
        <ModelsView />
      </DashboardContext.Provider>,
      { native: { test_model: () => null, models_interaction_fixture_mode: () => null } },
    )
    await flush()
    expect(view.native.listenerCount('model-test-done')).toBe(1)
    fireEvent.click(screen.getByTestId('test-all-models'))
    await flush()
    expect(view.native.callsOf('test_model').map((c) => c.args.model)).toEqual(['a'])
    view.unmount()
    await act(() => vi.advanceTimersByTimeAsync(1_000))
    expect(view.native.callsOf('test_model').map((c) => c.args.model)).toEqual(['a'])
    expect(view.native.listenerCount('model-test-done')).toBe(0)
  })

  it('a fixture run that never found its rows stops polling when the view goes', async () => {
    const view = renderPage(
      <DashboardContext.Provider value={{ ...ready, gateway: { ...ready.gateway, connected: false } }}>
        <ModelsView />
      </DashboardContext.Provider>,
      { native: { models_interaction_fixture_mode: () => 'control', models_interaction_record: () => null } },
    )
    await flush()
    expect(view.native.callsOf('models_interaction_record').map((c) => c.args.event)).toEqual(['models-page-ready'])
    view.unmount()
    await act(() => vi.advanceTimersByTimeAsync(31_000))
    expect(view.native.callsOf('models_interaction_record').map((c) => c.args.event)).toEqual(['models-page-ready'])
  })
})

describe('models testing and Codex', () => {
  it('tests a model while Codex is not running', async () => {
    const view = renderPage(
      <DashboardContext.Provider value={{ ...ready, codex: { ...ready.codex, running: false } }}>
        <ModelsView />
      </DashboardContext.Provider>,
      { native: { test_model: () => null, models_interaction_fixture_mode: () => null } },
    )
    await flush()
    const button = screen.getByTestId('probe-test-b') as HTMLButtonElement
    expect(button.disabled).toBe(false)
    expect(button.title).toBe('')
    fireEvent.click(button)
    await flush()
    expect(view.native.callsOf('test_model').map((c) => c.args.model)).toEqual(['b'])
  })
})
