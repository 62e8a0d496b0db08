// The framework fakes run in a page from their source text; these cases run them the same way.
import { describe, expect, it } from 'vitest'
import { type FakeNative, type FrameworkConfig, fake_native_init_script, framework_fakes, framework_state } from '../fake-native'

function in_page(config: FrameworkConfig): FakeNative {
  // Indirect eval: the script sees only globals, as an init script in a page does.
  ;(0, eval)(fake_native_init_script({}, {}, [{ extension: framework_fakes, config }]))
  return (window as unknown as { __fakeNative: FakeNative }).__fakeNative
}

describe('framework fakes from their source text', () => {
  it('scripts the updater download and answers after its events', async () => {
    const native = in_page({
      update: { version: '9.9.9' },
      progress: [{ event: 'Started', data: { contentLength: 100 } }, { event: 'Progress', data: { chunkLength: 40 } }, { event: 'Finished' }],
    })
    const ipc = window.__QUARN_IPC__!
    expect(await ipc.invoke('plugin:updater|check')).toEqual({ version: '9.9.9' })
    const seen: unknown[] = []
    await ipc.listen('update-progress', (e) => seen.push(e.payload))
    await expect(ipc.invoke('plugin:updater|download_and_install', { onEvent: 'update-progress' })).resolves.toBeNull()
    expect(seen.map((e) => (e as { event: string }).event)).toEqual(['Started', 'Progress', 'Finished'])
    await ipc.invoke('plugin:process|restart')
    expect(framework_state(native).restarts).toBe(1)
  })

  it('records opened URLs and refuses when told to', async () => {
    const native = in_page({})
    await window.__QUARN_IPC__!.invoke('plugin:opener|open_url', { url: 'https://admin.example/x' })
    expect(framework_state(native).opened).toEqual(['https://admin.example/x'])
    framework_state(native).config.openError = 'no browser'
    await expect(window.__QUARN_IPC__!.invoke('plugin:opener|open_url', { url: 'https://b' })).rejects.toBe('no browser')
  })

  it('keeps saved files and fails reads of unknown paths', async () => {
    in_page({ savePath: '/out.md' })
    const ipc = window.__QUARN_IPC__!
    expect(await ipc.invoke('plugin:dialog|save', { options: {} })).toBe('/out.md')
    await ipc.invoke('plugin:fs|write_text_file', { path: '/out.md', contents: 'a\r\nb' })
    expect(await ipc.invoke('plugin:fs|read_text_file', { path: '/out.md' })).toBe('a\r\nb')
    await expect(ipc.invoke('plugin:fs|read_text_file', { path: '/other' })).rejects.toBe('cannot read /other')
  })
})
