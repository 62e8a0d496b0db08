import { act, fireEvent, screen } from '@testing-library/react'
import { describe, expect, it } from 'vitest'
import { DashboardContext } from '@/app/dashboard/contexts'
import { initial_dashboard } from '@/app/dashboard/dashboard-data'
import { MarketView } from '@/app/views/market/market-view'
import { renderPage } from '../support/render-page'

function deferred<T>() {
  let resolve!: (value: T) => void
  const promise = new Promise<T>((res) => {
    resolve = res
  })
  return { promise, resolve }
}

const plugins = (a: boolean, b: boolean) => [
  { name: 'a', marketplace: 'm', enabled: a },
  { name: 'b', marketplace: 'm', enabled: b },
]

describe('plugin market switches', () => {
  it('keeps the newest read-back when an older one arrives after it', async () => {
    const reads = [deferred<unknown>(), deferred<unknown>()]
    let read = 0
    const data = { ...initial_dashboard([]), plugins: [{ marketplace: 'm', items: [{ name: 'a', enabled: false }, { name: 'b', enabled: false }] }] }
    renderPage(
      <DashboardContext.Provider value={data}>
        <MarketView />
      </DashboardContext.Provider>,
      { native: { set_plugin_enabled: () => null, codex_plugins: () => reads[read++].promise } },
    )
    await act(async () => fireEvent.click(screen.getByTestId('plugin-toggle-m-a')))
    await act(async () => fireEvent.click(screen.getByTestId('plugin-toggle-m-b')))
    // The second switch's read-back lands first; the first one's, read before the second switch, comes late.
    await act(async () => reads[1].resolve(plugins(true, true)))
    await act(async () => reads[0].resolve(plugins(true, false)))
    expect(screen.getByTestId('plugin-toggle-m-a').getAttribute('aria-checked')).toBe('true')
    expect(screen.getByTestId('plugin-toggle-m-b').getAttribute('aria-checked')).toBe('true')
  })
})
