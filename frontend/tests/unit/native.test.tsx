import { act, render } from '@testing-library/react'
import { describe, expect, it } from 'vitest'
import { invoke, listen, NativeError } from '@/lib/native'
import { useNativeEvent } from '@/lib/use-native-event'
import { install_fake_native } from '../fake-native'

describe('invoke', () => {
  it('passes the command name and arguments and resolves with the answer', async () => {
    const native = install_fake_native(window, { codex_status: { result: { installed: true } } })
    await expect(invoke('codex_status')).resolves.toEqual({ installed: true })
    await invoke('codex_status', { force: true })
    expect(native.calls).toEqual([
      { cmd: 'codex_status', args: {} },
      { cmd: 'codex_status', args: { force: true } },
    ])
  })

  it.each([
    ['a text', '未找到 MCP「x」', '未找到 MCP「x」'],
    ['an object with a message', { message: 'The user name or passphrase you entered is not correct.' }, 'The user name or passphrase you entered is not correct.'],
    ['another value', { code: 7 }, '{"code":7}'],
  ])('rejects with a NativeError holding the text of %s', async (_, value, text) => {
    install_fake_native(window, { keychain_get: { error: value } })
    const error = await invoke('keychain_get', { key: 'user_id' }).catch((e: unknown) => e)
    expect(error).toBeInstanceOf(NativeError)
    expect((error as NativeError).message).toBe(text)
    expect((error as NativeError).value).toEqual(value)
  })

  it('rejects when the page runs without the host bridge', async () => {
    await expect(invoke('codex_status')).rejects.toThrow('native bridge unavailable')
  })
})

describe('listen', () => {
  it('delivers payloads until unlistened; unlistening twice is harmless', async () => {
    const native = install_fake_native(window)
    const seen: unknown[] = []
    const stop = await listen('codex-status', (e) => seen.push(e.payload))
    native.emit('codex-status', { running: true })
    stop()
    stop()
    native.emit('codex-status', { running: false })
    expect(seen).toEqual([{ running: true }])
  })
})

describe('useNativeEvent', () => {
  function Watcher({ onPayload }: { onPayload: (p: unknown) => void }) {
    useNativeEvent('codex-status', onPayload)
    return null
  }

  it('listens while mounted and stops when the component goes away', async () => {
    const native = install_fake_native(window)
    const seen: unknown[] = []
    const view = render(<Watcher onPayload={(p) => seen.push(p)} />)
    await act(async () => {})
    expect(native.listenerCount('codex-status')).toBe(1)
    native.emit('codex-status', 1)
    view.unmount()
    native.emit('codex-status', 2)
    expect(seen).toEqual([1])
    expect(native.listenerCount('codex-status')).toBe(0)
  })

  it('unlistens a subscription that stands only after the component went away', async () => {
    const native = install_fake_native(window)
    const view = render(<Watcher onPayload={() => {}} />)
    view.unmount()
    await act(async () => {})
    expect(native.listenerCount('codex-status')).toBe(0)
  })
})
