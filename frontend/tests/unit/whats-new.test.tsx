import { fireEvent, screen, waitFor } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { VersionButton } from '@/app/updates/version-button'
import { WhatsNew } from '@/app/updates/whats-new'
import { changelog_url } from '@/lib/settings'
import { renderPage } from '../support/render-page'

function entries(versions: string[]) {
  return versions.map((version) => ({ version, date: '2026-01-02', highlights: { en: [`en ${version}`], 'zh-CN': [`中 ${version}`] } }))
}

function serve(...answers: Array<{ status?: number; body: unknown } | 'network'>) {
  const fetch = vi.fn(async (url: string, init?: RequestInit) => {
    const answer = answers.length > 1 ? answers.shift()! : answers[0]
    expect(url).toBe(changelog_url)
    expect(init?.cache).toBe('no-store')
    expect(new Headers(init?.headers).get('accept')).toBe('application/json')
    if (answer === 'network') throw new TypeError('Failed to fetch')
    const body = typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body)
    return new Response(body, { status: answer.status ?? 200 })
  })
  vi.stubGlobal('fetch', fetch)
  return fetch
}

afterEach(() => {
  vi.unstubAllGlobals()
})

const running = (version: string | null) => ({ 'plugin:app|version': version === null ? { error: 'no version' } : { result: version } })

describe('WhatsNew', () => {
  it('shows five of seven entries newest first, in the UI language, and all seven when expanded', async () => {
    serve({ body: { releases: entries(['0.7.1', '0.7.7', '0.7.3', '0.7.2', '0.7.6', '0.7.5', '0.7.4']) } })
    renderPage(<WhatsNew />, { native: running('0.7.7'), language: 'zh' })
    await screen.findByTestId('changelog-entry-0.7.7')
    const shown = () => screen.queryAllByTestId(/^changelog-entry-/).map((e) => e.dataset.testid)
    expect(shown()).toEqual(['0.7.7', '0.7.6', '0.7.5', '0.7.4', '0.7.3'].map((v) => `changelog-entry-${v}`))
    expect(screen.getByTestId('changelog-entry-0.7.7').textContent).toContain('中 0.7.7')
    fireEvent.click(screen.getByTestId('whats-new-toggle'))
    expect(shown()).toHaveLength(7)
    expect(screen.getByTestId('whats-new-toggle').textContent).toBe('收起')
    // The running version is the newest: nothing to update to.
    expect(screen.queryByTestId('whats-new-update')).toBeNull()
    expect(screen.getByTestId('whats-new').textContent).not.toContain('有新版本')
  })

  it('offers the update when a newer version is listed, through the check or else the preference view', async () => {
    serve({ body: entries(['v0.8.0', '0.7.2035']) })
    const check = vi.fn()
    const { unmount } = renderPage(<WhatsNew onCheckUpdate={check} onNavigate={() => {}} />, { native: running('0.7.2035'), language: 'en' })
    fireEvent.click(await screen.findByTestId('whats-new-update'))
    expect(check).toHaveBeenCalledTimes(1)
    expect(screen.getByTestId('whats-new').textContent).toContain('New version v0.8.0')
    expect(screen.getByTestId('changelog-entry-v0.8.0').textContent).toMatch(/^v0\.8\.0/)
    unmount()
    const navigate = vi.fn()
    renderPage(<WhatsNew onNavigate={navigate} />, { native: running('0.7.2035') })
    fireEvent.click(await screen.findByTestId('whats-new-update'))
    expect(navigate).toHaveBeenCalledWith('preference')
  })

  it('gives no update hint while the running version is unknown', async () => {
    serve({ body: entries(['9.0.0']) })
    renderPage(<WhatsNew onCheckUpdate={() => {}} />, { native: running(null) })
    await screen.findByTestId('changelog-entry-9.0.0')
    expect(screen.queryByTestId('whats-new-update')).toBeNull()
  })

  it.each([
    ['a server error', { status: 503, body: { entries: entries(['1.0.0']) } }],
    ['a body that is not JSON', { body: '<html>' }],
    ['a network failure', 'network' as const],
  ])('shows the error and a retry after %s; the retry can succeed', async (_, first) => {
    const fetch = serve(first, { body: entries(['1.0.0']) })
    renderPage(<WhatsNew />, { native: running('1.0.0'), language: 'en' })
    fireEvent.click(await screen.findByTestId('whats-new-retry'))
    expect(screen.getByTestId('whats-new').textContent).not.toContain('503')
    await screen.findByTestId('changelog-entry-1.0.0')
    expect(fetch).toHaveBeenCalledTimes(2)
  })

  it('says so when the document holds no valid entry', async () => {
    serve({ body: { entries: [{ version: '1.0.0', highlights: {} }] } })
    renderPage(<WhatsNew />, { native: running('1.0.0'), language: 'en' })
    await screen.findByText('No release notes are available yet.')
    expect(screen.queryByTestId('whats-new-retry')).toBeNull()
  })

  it('gives up after 8 s without an answer', async () => {
    vi.useFakeTimers()
    try {
      vi.stubGlobal(
        'fetch',
        vi.fn(
          (_url: string, init: RequestInit) =>
            new Promise((_, reject) => init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))),
        ),
      )
      renderPage(<WhatsNew />, { native: running('1.0.0'), language: 'en' })
      expect(screen.getByTestId('whats-new-loading')).toBeTruthy()
      await vi.advanceTimersByTimeAsync(7_999)
      expect(screen.queryByTestId('whats-new-retry')).toBeNull()
      await vi.advanceTimersByTimeAsync(1)
      expect(screen.getByTestId('whats-new-retry')).toBeTruthy()
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('VersionButton', () => {
  it('shows nothing until the version is known, then the label and the about hint', async () => {
    const { unmount } = renderPage(<VersionButton onClick={() => {}} />, { native: running(null) })
    await waitFor(() => expect(window.__QUARN_IPC__).toBeDefined())
    expect(screen.queryByTestId('app-version')).toBeNull()
    unmount()
    const open = vi.fn()
    renderPage(<VersionButton onClick={open} />, { native: running('0.7.2035'), language: 'en' })
    const button = await screen.findByTestId('app-version')
    expect(button.tagName).toBe('BUTTON')
    expect(button.textContent).toBe('quarn v0.7.2035')
    expect(button.getAttribute('title')).toBe('quarn v0.7.2035 · 单击查看关于')
    fireEvent.click(button)
    expect(open).toHaveBeenCalled()
  })

  it('is a plain text without a click handler', async () => {
    renderPage(<VersionButton />, { native: running('0.7.2035') })
    const text = await screen.findByTestId('app-version')
    expect(text.tagName).toBe('SPAN')
    expect(text.getAttribute('title')).toBeNull()
  })
})
