import { act, fireEvent, screen } from '@testing-library/react'
import { describe, expect, it, vi } from 'vitest'
import { SelftestProvider, useSelftest } from '@/app/selftest/selftest-context'
import { type SelftestStep, selftest_copy_text } from '@/app/selftest/selftest-step'
import { install_fake_native } from '../fake-native'
import { renderPage } from '../support/render-page'

function Opener() {
  const { open, running } = useSelftest()
  return (
    <>
      <button type="button" data-testid="opener" disabled={running} onClick={open}>
        {running ? 'running' : 'idle'}
      </button>
      {/* A second opener that stays enabled, as a view's button might. */}
      <button type="button" data-testid="other-opener" onClick={open} />
    </>
  )
}

const rows: SelftestStep[] = [
  { step: 'gateway', ok: true, http_status: 200, detail: 'reachable' },
  { step: 'token', ok: false, http_status: 0, detail: 'line one\nline two' },
  { step: 'models', ok: true, http_status: null, detail: '' },
]

async function settle() {
  await act(async () => {})
}

describe('self-test', () => {
  it('shows progress, then the rows of the event, and a second open during the run starts nothing', async () => {
    const native = install_fake_native(window)
    const runner = vi.fn(() => Promise.resolve(null))
    renderPage(
      <SelftestProvider runner={runner}>
        <Opener />
      </SelftestProvider>,
      { native, language: 'en' },
    )
    fireEvent.click(screen.getByTestId('opener'))
    await settle()
    expect(screen.getByTestId('selftest-running').textContent).toContain('Running self-test…')
    expect(screen.getByTestId('opener').textContent).toBe('running')
    expect(screen.queryByTestId('selftest-copy')).toBeNull()
    fireEvent.click(screen.getByTestId('selftest-close'))
    expect(screen.queryByTestId('selftest-modal')).toBeNull()
    // Reopened while the run is under way: the same progress, no second run.
    fireEvent.click(screen.getByTestId('other-opener'))
    await settle()
    expect(runner).toHaveBeenCalledTimes(1)
    expect(screen.getByTestId('selftest-running')).toBeTruthy()

    act(() => native.emit('selftest-done', rows))
    const shown = screen.getAllByTestId('selftest-row')
    expect(shown.map((r) => r.firstElementChild?.textContent)).toEqual(['✓ gateway · HTTP 200', '✗ token · HTTP 0', '✓ models'])
    expect(shown.map((r) => r.dataset.ok)).toEqual(['true', 'false', 'true'])
    expect(shown[1]?.querySelector('pre')?.textContent).toBe('line one\nline two')
    expect(shown[2]?.querySelector('pre')).toBeNull()
    expect(screen.getByTestId('opener').textContent).toBe('idle')
    expect(native.listenerCount('selftest-done')).toBe(0)
  })

  it('shows one failed row with the error when the runner throws at once', async () => {
    install_fake_native(window)
    renderPage(
      <SelftestProvider runner={() => Promise.reject('gateway_selftest not found')}>
        <Opener />
      </SelftestProvider>,
    )
    fireEvent.click(screen.getByTestId('opener'))
    await settle()
    const [row, ...rest] = screen.getAllByTestId('selftest-row')
    expect(rest).toHaveLength(0)
    expect(row?.textContent).toBe('✗ 自检执行失败gateway_selftest not found')
    expect(screen.getByTestId('opener').textContent).toBe('idle')
  })

  it('ends without rows when there is no runner, and a new open starts a new run', async () => {
    const native = install_fake_native(window)
    const { rerender } = renderPage(
      <SelftestProvider>
        <Opener />
      </SelftestProvider>,
      { native },
    )
    fireEvent.click(screen.getByTestId('opener'))
    await settle()
    expect(screen.queryByTestId('selftest-running')).toBeNull()
    expect(screen.queryAllByTestId('selftest-row')).toHaveLength(0)
    const runner = vi.fn(() => Promise.resolve(null))
    rerender(
      <SelftestProvider runner={runner}>
        <Opener />
      </SelftestProvider>,
    )
    fireEvent.click(screen.getByTestId('opener'))
    await settle()
    expect(runner).toHaveBeenCalledTimes(1)
    expect(screen.getByTestId('selftest-running')).toBeTruthy()
  })

  it('reports a run whose rows could never arrive instead of waiting forever', async () => {
    const native = install_fake_native(window, {}, { listenFails: true })
    const runner = vi.fn(() => Promise.resolve(null))
    renderPage(
      <SelftestProvider runner={runner}>
        <Opener />
      </SelftestProvider>,
      { native, language: 'en' },
    )
    fireEvent.click(screen.getByTestId('opener'))
    await settle()
    expect(runner).not.toHaveBeenCalled()
    expect(screen.getByTestId('selftest-row').textContent).toContain('Self-test execution failed')
  })

  it('copies OK/FAIL lines with the HTTP status, an empty line between rows', async () => {
    expect(selftest_copy_text(rows)).toBe('OK gateway [HTTP 200]\nreachable\n\nFAIL token [HTTP 0]\nline one\nline two\n\nOK models\n')
    const native = install_fake_native(window)
    const writeText = vi.fn(() => Promise.reject(new Error('denied')))
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true })
    renderPage(
      <SelftestProvider runner={() => Promise.resolve(null)}>
        <Opener />
      </SelftestProvider>,
      { native },
    )
    fireEvent.click(screen.getByTestId('opener'))
    await settle()
    act(() => native.emit('selftest-done', rows))
    fireEvent.click(screen.getByTestId('selftest-copy'))
    await settle()
    expect(writeText).toHaveBeenCalledWith(selftest_copy_text(rows))
    expect(screen.getByTestId('selftest-modal')).toBeTruthy()
  })

  it('reads as doing nothing outside its provider', () => {
    renderPage(<Opener />)
    fireEvent.click(screen.getByTestId('opener'))
    expect(screen.queryByTestId('selftest-modal')).toBeNull()
  })
})
