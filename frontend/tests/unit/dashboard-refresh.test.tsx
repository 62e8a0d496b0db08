import { act, renderHook } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useDashboard } from '@/app/dashboard/use-dashboard'
import { type CommandTable, type FakeNative, install_fake_native } from '../fake-native'

const profile = JSON.stringify({ email: 'ada@example.com', workspace: { id: 'ws-1', name: 'Acme', kind: 'team' }, models: ['gpt-5'] })

function table(extra: CommandTable = {}): CommandTable {
  return {
    me_profile: { reply: 'me-profile-result', data: profile },
    list_workspaces: {
      reply: 'list-workspaces-result',
      data: { workspaces: [{ id: 'ws-1', name: 'Acme', type: 'team', role: 'Owner', is_active: true }] },
    },
    handoff_active: { result: false },
    resync_config: { reply: 'resync-config-result', data: { token_changed: true } },
    activity_log: { result: [] },
    ...extra,
  }
}

let visibility: DocumentVisibilityState = 'visible'

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 })
  visibility = 'visible'
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility)
})

afterEach(() => {
  vi.useRealTimers()
})

async function mount(native: FakeNative) {
  const hook = renderHook(() => useDashboard())
  // The mount load's chain of answers, each a turn or two of the event loop.
  for (let i = 0; i < 10; i++) await act(() => vi.advanceTimersByTimeAsync(1))
  return { ...hook, count: (cmd: string) => native.callsOf(cmd).length }
}

async function at(seconds: number, event: 'focus' | 'quarn:refresh-account' = 'focus') {
  await act(() => vi.advanceTimersByTimeAsync(seconds * 1000 - (Date.now() - 1_000_000)))
  await act(async () => {
    window.dispatchEvent(new Event(event))
  })
  for (let i = 0; i < 10; i++) await act(() => vi.advanceTimersByTimeAsync(1))
}

describe('dashboard refresh', () => {
  it('refreshes the account at most every 15 s and resyncs at most every 60 s on focus', async () => {
    const native = install_fake_native(window, table())
    const changed = vi.fn()
    window.addEventListener('quarn:token-changed', changed)
    const { result, count, unmount } = await mount(native)
    expect(count('me_profile')).toBe(1)
    // The mount's role lookup comes on the next turn.
    expect(count('list_workspaces')).toBe(1)
    expect(result.current.data.workspace.role).toBe('Owner')

    await at(10)
    expect(count('me_profile')).toBe(1)
    await at(16)
    expect(count('me_profile')).toBe(2)
    expect(count('resync_config')).toBe(0)
    await at(61)
    expect(count('resync_config')).toBe(1)
    expect(changed).toHaveBeenCalledTimes(1)
    await at(70)
    expect(count('resync_config')).toBe(1)
    unmount()
    window.removeEventListener('quarn:token-changed', changed)
  })

  it('skips the resync while Codex is handed off, and ticks nothing while hidden', async () => {
    const native = install_fake_native(window, table({ handoff_active: { result: true } }))
    const { count, unmount } = await mount(native)
    await at(61)
    expect(count('handoff_active')).toBe(1)
    expect(count('resync_config')).toBe(0)
    visibility = 'hidden'
    await at(200)
    expect(count('me_profile')).toBe(2)
    unmount()
  })

  it('an explicit account refresh runs while the window is hidden', async () => {
    const native = install_fake_native(window, table())
    const { count, unmount } = await mount(native)
    visibility = 'hidden'
    await at(2, 'quarn:refresh-account')
    expect(count('me_profile')).toBe(2)
    unmount()
  })

  it('a profile without models and an empty cache reads as a models error', async () => {
    const native = install_fake_native(window, table({ me_profile: { reply: 'me-profile-result', data: '{"email":"a@b"}' } }))
    const { result, unmount } = await mount(native)
    expect(result.current.data.modelsStatus).toBe('error')
    unmount()
  })
})
