import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { request, request_with_reply } from '@/lib/native'
import { type FakeNative, install_fake_native } from '../fake-native'

const NOW = Date.UTC(2026, 0, 2, 3, 4, 5)
let native: FakeNative

beforeEach(() => {
  vi.useFakeTimers({ now: NOW })
  native = install_fake_native(window)
})

afterEach(() => {
  vi.useRealTimers()
})

/** Lets the subscription settle and the command go out, without moving the clock. */
async function sent() {
  await vi.advanceTimersByTimeAsync(0)
}

function outcome<T>(promise: Promise<T>) {
  const seen: { value?: T; error?: Error; done: boolean } = { done: false }
  promise.then(
    (value) => Object.assign(seen, { value, done: true }),
    (error: Error) => Object.assign(seen, { error, done: true }),
  )
  return seen
}

describe('request_with_reply', () => {
  it('tells two requests of the same millisecond apart and settles each on its own reply', async () => {
    native.set('me_profile', () => null)
    const first = outcome(request_with_reply('me_profile', 'me-profile-result'))
    const second = outcome(request_with_reply('me_profile', 'me-profile-result'))
    await sent()
    const [a, b] = native.callsOf('me_profile').map((call) => String(call.args.reqId))
    expect(a).toMatch(new RegExp(`^me_profile-${NOW}-\\d+$`))
    expect(b).toMatch(new RegExp(`^me_profile-${NOW}-\\d+$`))
    expect(Number(b.split('-').pop())).toBe(Number(a.split('-').pop()) + 1)

    native.reply('me-profile-result', b, { ok: true, data: 'second' })
    await sent()
    expect(second).toMatchObject({ done: true, value: 'second' })
    expect(first.done).toBe(false)
    native.reply('me-profile-result', a, { ok: true, data: 'first' })
    await sent()
    expect(first).toMatchObject({ done: true, value: 'first' })
  })

  it('shares one counter between commands and overwrites a reqId the caller passed', async () => {
    native.set('list_workspaces', () => null)
    native.set('resync_config', () => null)
    void request_with_reply('list_workspaces', 'list-workspaces-result', { adminUrl: 'https://a', reqId: 'mine' }).catch(() => {})
    void request_with_reply('resync_config', 'resync-config-result', { adminUrl: 'https://a' }).catch(() => {})
    await sent()
    const [list, resync] = native.calls
    expect(list.args).toMatchObject({ adminUrl: 'https://a' })
    expect(list.args.reqId).not.toBe('mine')
    const n = (call: typeof list) => Number(String(call.args.reqId).split('-').pop())
    expect(n(resync)).toBe(n(list) + 1)
  })

  it.each([
    ['data null resolves with null', { ok: true, data: null }, { value: null }],
    ['data is passed through', { ok: true, data: { email: 'a@b' } }, { value: { email: 'a@b' } }],
    ['a failure text rejects with it', { ok: false, error: '拉取 workspaces 失败: 502' }, { error: '拉取 workspaces 失败: 502' }],
    ['an empty failure text rejects with "<cmd> failed"', { ok: false, error: '' }, { error: 'list_workspaces failed' }],
    ['a null failure text rejects with "<cmd> failed"', { ok: false, error: null }, { error: 'list_workspaces failed' }],
  ])('reply: %s', async (_, reply, expected) => {
    native.set('list_workspaces', { reply: 'list-workspaces-result', ...reply })
    const seen = outcome(request_with_reply('list_workspaces', 'list-workspaces-result'))
    await sent()
    expect(seen.done).toBe(true)
    if ('value' in expected) expect(seen.value).toEqual(expected.value)
    else expect(seen.error?.message).toBe(expected.error)
  })

  it('catches a reply the native side sends before its invoke returns', async () => {
    native.set('get_logged_in_user', (args, fake) => {
      fake.reply('login-status-result', String(args.reqId), { ok: true, data: 'user-1' })
      return null
    })
    await expect(request('get_logged_in_user')).resolves.toBe('user-1')
  })

  it('times out after the limit and drops a reply that comes 1 ms later', async () => {
    native.set('me_profile', () => null)
    const seen = outcome(request_with_reply('me_profile', 'me-profile-result'))
    await sent()
    const reqId = String(native.callsOf('me_profile')[0].args.reqId)
    await vi.advanceTimersByTimeAsync(34_999)
    expect(seen.done).toBe(false)
    await vi.advanceTimersByTimeAsync(1)
    expect(seen.error?.message).toBe('me_profile timeout')
    expect(native.listenerCount('me-profile-result')).toBe(0)

    await vi.advanceTimersByTimeAsync(1)
    native.reply('me-profile-result', reqId, { ok: true, data: 'late' })
    await sent()
    expect(seen.value).toBeUndefined()
    expect(seen.error?.message).toBe('me_profile timeout')
  })

  it('uses the limit of the table of awaited commands', async () => {
    native.set('get_logged_in_user', () => null)
    const seen = outcome(request('get_logged_in_user'))
    await vi.advanceTimersByTimeAsync(10_000)
    expect(seen.error?.message).toBe('get_logged_in_user timeout')
  })

  it.each([
    ['a text', 'command not allowed in this window', 'command not allowed in this window'],
    ['an object with a message', { message: 'keychain locked' }, 'keychain locked'],
  ])('fails at once when the invoke is refused with %s', async (_, refusal, text) => {
    native.set('chatgpt_policy', { error: refusal })
    const seen = outcome(request_with_reply('chatgpt_policy', 'chatgpt-policy-result'))
    await sent()
    expect(seen.error).toBeInstanceOf(Error)
    expect(seen.error?.message).toBe(text)
    expect(native.listenerCount('chatgpt-policy-result')).toBe(0)
  })

  it('fails at once for a command the native side does not know', async () => {
    const seen = outcome(request_with_reply('no_such_command', 'no-such-result'))
    await sent()
    expect(seen.error?.message).toBe('Command no_such_command not found')
  })

  it('never sends the command when the subscription cannot be made, and ends with a timeout', async () => {
    native = install_fake_native(window, { me_profile: () => null }, { listenFails: true })
    const seen = outcome(request_with_reply('me_profile', 'me-profile-result', {}, 1000))
    await vi.advanceTimersByTimeAsync(1000)
    expect(native.calls).toEqual([])
    expect(seen.error?.message).toBe('me_profile timeout')
  })

  it('removes its listener once settled and ignores replies of other requests', async () => {
    native.set('sync_prefs', () => null)
    const seen = outcome(request_with_reply('sync_prefs', 'prefs-sync-result'))
    await sent()
    expect(native.listenerCount('prefs-sync-result')).toBe(1)
    native.reply('prefs-sync-result', 'sync_prefs-0-999', { ok: false, error: 'not mine' })
    native.emit('prefs-sync-result', null)
    await sent()
    expect(seen.done).toBe(false)
    native.reply('prefs-sync-result', String(native.calls[0].args.reqId), { ok: true, data: 1 })
    await sent()
    expect(seen.value).toBe(1)
    expect(native.listenerCount('prefs-sync-result')).toBe(0)
  })
})
