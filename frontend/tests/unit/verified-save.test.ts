import { describe, expect, it, vi } from 'vitest'
import { PROBE_PREFIX, verified_save } from '@/lib/verified-save'
import { extend_fake_native, type FrameworkConfig, framework_fakes, framework_state, install_fake_native } from '../fake-native'

const FAILURE = '文件未写入磁盘，请重试'
const options = { defaultPath: 'session.md', filters: [{ name: 'Markdown', extensions: ['md'] }] }

function fake(config: FrameworkConfig) {
  return extend_fake_native(install_fake_native(window), [{ extension: framework_fakes, config }])
}

describe('verified_save', () => {
  it.each([
    ['plain text', 'hello'],
    ['the empty text', ''],
    ['CR LF line ends', '# 会话\r\n\r\n- one\r\n- two\r\n'],
    ['Chinese and emoji', '导出完成 ✅ 中文内容'],
  ])('writes %s and returns the path once it reads back unchanged', async (_, content) => {
    const native = fake({ savePath: '/home/u/out.md' })
    await expect(verified_save(options, content, FAILURE)).resolves.toBe('/home/u/out.md')
    expect(framework_state(native).files['/home/u/out.md']).toBe(content)
    expect(native.callsOf('plugin:dialog|save')[0]?.args).toEqual({ options })
  })

  it('replaces an existing file, first with the probe, then with the content', async () => {
    const native = fake({ savePath: '/tmp/a.json', files: { '/tmp/a.json': 'old' } })
    await verified_save(options, 'new', FAILURE)
    const written = native.callsOf('plugin:fs|write_text_file').map((c) => c.args.contents as string)
    expect(written).toHaveLength(2)
    expect(written[0]).toMatch(new RegExp(`^${PROBE_PREFIX}\\d+:\\d+$`))
    expect(written[1]).toBe('new')
    expect(framework_state(native).files['/tmp/a.json']).toBe('new')
  })

  it.each<[string, FrameworkConfig]>([
    ['a write that silently does nothing (the old text reads back)', { writeMode: 'silent', files: { '/p': 'old' } }],
    ['a write that silently does nothing to a new file (nothing to read)', { writeMode: 'silent' }],
    ['an unreadable file after the write', { readFails: true }],
  ])('fails with the caller message for %s', async (_, config) => {
    const native = fake({ savePath: '/p', ...config })
    await expect(verified_save(options, 'content', FAILURE)).rejects.toThrow(FAILURE)
    // The content is never written once the probe did not come back.
    expect(native.callsOf('plugin:fs|write_text_file')).toHaveLength(1)
  })

  it('fails with the caller message when the content does not read back', async () => {
    const native = fake({ savePath: '/p' })
    // The second write (the content) lands truncated, as on a full disk that did not report it.
    let writes = 0
    const write = native.commands['plugin:fs|write_text_file'] as (a: Record<string, unknown>, n: typeof native) => unknown
    native.set('plugin:fs|write_text_file', (args, n) => {
      writes += 1
      return write(writes === 2 ? { ...args, contents: String(args.contents).slice(0, 3) } : args, n)
    })
    await expect(verified_save(options, 'content', FAILURE)).rejects.toThrow(FAILURE)
  })

  it('passes a write error on unchanged', async () => {
    fake({ savePath: '/p', writeMode: 'error', writeError: 'Permission denied (os error 13)' })
    await expect(verified_save(options, 'x', FAILURE)).rejects.toThrow('Permission denied (os error 13)')
  })

  it('writes nothing when the user cancels', async () => {
    const native = fake({ savePath: null })
    await expect(verified_save(options, 'x', FAILURE)).resolves.toBeNull()
    expect(native.callsOf('plugin:fs|write_text_file')).toHaveLength(0)
  })

  it('gives two saves in the same millisecond different probes', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_000)
    const native = fake({ savePath: '/p' })
    await Promise.all([verified_save(options, 'a', FAILURE), verified_save(options, 'b', FAILURE)].map((p) => p.catch(() => null)))
    const probes = native
      .callsOf('plugin:fs|write_text_file')
      .map((c) => c.args.contents as string)
      .filter((t) => t.startsWith(PROBE_PREFIX))
    expect(probes).toHaveLength(2)
    expect(new Set(probes).size).toBe(2)
  })
})
