import { describe, expect, it } from 'vitest'
import { console_next_path, open_console_page } from '@/app/console/console-link'
import { admin_base_url } from '@/lib/settings'
import { extend_fake_native, framework_fakes, framework_state, install_fake_native } from '../fake-native'

const BASE = 'https://admin.quarn.example'

describe('console_next_path', () => {
  it.each<[string, unknown, string]>([
    ['a console path with its query', '/workspace/billing?intent=pro&utm=client_menu', '/workspace/billing?intent=pro&utm=client_menu'],
    ['a path and query without its fragment', '/workspace/billing?utm=client_menu#plans', '/workspace/billing?utm=client_menu'],
    ['a bare word, against the base', 'team', '/team'],
    ['an absolute URL of the same origin', 'https://admin.quarn.example/workspace/team', '/workspace/team'],
    ['an absolute URL of another origin', 'https://evil.example/workspace', '/workspace'],
    ['the same host over plain http', 'http://admin.quarn.example/workspace', '/workspace'],
    ['a protocol-relative path', '//evil.example/x', '/workspace'],
    ['a path beginning with two slashes after resolving', '/./\u002F/evil.example', '/workspace'],
    ['a backslash', '/\\evil.example', '/workspace'],
    ['the empty text', '', '/workspace'],
    ['not a text', 42, '/workspace'],
    ['a javascript: URL', 'javascript:alert(1)', '/workspace'],
  ])('%s', (_, wanted, expected) => {
    expect(console_next_path(wanted, BASE)).toBe(expected)
  })

  it('resolves against admin_base_url by default', () => {
    expect(console_next_path('billing')).toBe('/billing')
    expect(console_next_path(`${admin_base_url}/workspace/team`)).toBe('/workspace/team')
  })
})

describe('open_console_page', () => {
  function fake(link: unknown) {
    return extend_fake_native(install_fake_native(window, { console_auth_url: { result: link } }), [{ extension: framework_fakes }])
  }

  it('asks for a one-time link to the safe path and opens it in the browser', async () => {
    const native = fake('https://admin.quarn.example/auth/once?t=x')
    await open_console_page('//evil.example/x')
    expect(native.callsOf('console_auth_url')[0]?.args).toEqual({ adminUrl: admin_base_url, next: '/workspace' })
    expect(framework_state(native).opened).toEqual(['https://admin.quarn.example/auth/once?t=x'])
  })

  it.each([
    ['http://127.0.0.1:47801/auth/once', true],
    ['http://localhost:3000/auth/once', true],
    ['http://admin.quarn.example/auth/once', false],
    ['file:///etc/passwd', false],
    ['javascript:alert(1)', false],
    ['', false],
    [null, false],
  ])('opens %j: %s', async (link, opened) => {
    const native = fake(link)
    if (opened) await expect(open_console_page()).resolves.toBeUndefined()
    else await expect(open_console_page()).rejects.toThrow()
    expect(framework_state(native).opened).toHaveLength(opened ? 1 : 0)
  })

  it('passes a failure of the link on and opens nothing', async () => {
    const native = extend_fake_native(install_fake_native(window, { console_auth_url: { error: 'no access token' } }), [
      { extension: framework_fakes },
    ])
    await expect(open_console_page()).rejects.toThrow('no access token')
    expect(framework_state(native).opened).toEqual([])
  })
})
