// @vitest-environment node
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { admin_origin, changelog_address, content_security_policy, mail_address, read_page_settings, settings_file } from '../../build-settings'

const byok_settings = {
  byok_openai_host: 'api.openai.com',
  byok_deepseek_host: 'api.deepseek.com',
  byok_glm_host: 'open.bigmodel.cn',
  byok_zai_host: 'api.z.ai',
  byok_zai_label: 'Z.ai',
}

describe('admin origin of the build settings', () => {
  it.each([
    ['https://admin.quarn.example/', 'https://admin.quarn.example'],
    ['https://admin.quarn.example:8443/ignored/path', 'https://admin.quarn.example:8443'],
    ['http://127.0.0.1:47801', 'http://127.0.0.1:47801'],
    ['http://127.5.6.7:80/', 'http://127.5.6.7'],
    ['http://localhost:3000', 'http://localhost:3000'],
    ['http://[::1]:9000', 'http://[::1]:9000'],
  ])('accepts %s as %s', (value, origin) => {
    expect(admin_origin('admin_origin', value)).toBe(origin)
  })

  it.each([
    'http://admin.quarn.example',
    'http://128.0.0.1',
    'http://localhost.admin.quarn.example',
    'http://127.0.0.1.nip.io',
    'http://10.0.0.2:8080',
    'https://user:pass@admin.quarn.example',
    'ftp://127.0.0.1',
    'not a url',
  ])('refuses %s', (value) => {
    expect(() => admin_origin('admin_origin', value)).toThrow('build settings: admin_origin must be an https origin (or http on loopback)')
  })

  it('reads the file a build names instead of the shared one', () => {
    const dir = mkdtempSync(join(tmpdir(), 'quarn-settings-'))
    try {
      const file = join(dir, 'settings.json')
      writeFileSync(
        file,
        JSON.stringify({
          ...byok_settings,
          admin_origin: 'http://127.0.0.1:47801/',
          download_page_url: 'https://quarn.example/download',
          codex_install_page_url: 'https://openai.example/codex',
          download_origin: 'https://downloads.quarn.example',
          changelog_url: 'https://downloads.quarn.example/quarn/changelog.json',
          support_mail_address: 'help@example.org',
        }),
      )
      expect(settings_file({ QUARN_BUILD_SETTINGS: file })).toBe(file)
      expect(read_page_settings(file).admin_base_url).toBe('http://127.0.0.1:47801')
      expect(read_page_settings(file).support_mail_address).toBe('help@example.org')
      expect(settings_file({})).toMatch(/config\/build-settings\.json$/)
    } finally {
      rmSync(dir, { recursive: true, force: true })
    }
  })
})

describe('support mail address of the build settings', () => {
  it('accepts one plain address', () => {
    expect(mail_address('support_mail_address', 'support@quarn.example')).toBe('support@quarn.example')
  })

  // The address stands unencoded before "?subject=" in the report's mail link.
  it.each(['support', 'a@b@c', 'a@b?cc=x@y', 'a@b,c@d', 'a b@c', 'a@b&body=x', 'mailto:a@b'])('refuses %j', (value) => {
    expect(() => mail_address('support_mail_address', value)).toThrow('build settings: support_mail_address must be one e-mail address')
  })
})

describe('provider hosts of the build settings', () => {
  function read_with(overrides: Record<string, unknown>) {
    const dir = mkdtempSync(join(tmpdir(), 'quarn-settings-'))
    try {
      const file = join(dir, 'settings.json')
      const base = {
        admin_origin: 'https://admin.quarn.example',
        download_page_url: 'https://quarn.example/download',
        download_origin: 'https://downloads.quarn.example',
        changelog_url: 'https://downloads.quarn.example/quarn/changelog.json',
        codex_install_page_url: 'https://openai.example/codex',
        support_mail_address: 'support@quarn.example',
      }
      writeFileSync(file, JSON.stringify({ ...base, ...byok_settings, ...overrides }))
      return read_page_settings(file)
    } finally {
      rmSync(dir, { recursive: true, force: true })
    }
  }

  it('reads the four hosts and the international label', () => {
    const settings = read_with({ byok_glm_host: ' 127.0.0.1:8443 ' })
    expect(settings.byok_hosts).toEqual({ openai: 'api.openai.com', deepseek: 'api.deepseek.com', glm: '127.0.0.1:8443', zai: 'api.z.ai' })
    expect(settings.byok_zai_label).toBe('Z.ai')
  })

  it.each(['https://api.openai.com', 'api.openai.com/v1', 'user@api.openai.com', '', 42])('refuses the host %j', (host) => {
    expect(() => read_with({ byok_openai_host: host })).toThrow(/build settings: byok_openai_host must be/)
  })

  it('refuses a settings file without the label', () => {
    expect(() => read_with({ byok_zai_label: undefined })).toThrow('build settings: byok_zai_label must be a non-empty text')
  })
})

describe('changelog address', () => {
  const download_origin = 'https://downloads.quarn.example'
  it('is accepted on the download server', () => {
    expect(changelog_address({ download_origin, changelog_url: 'https://downloads.quarn.example/quarn/changelog.json' })).toBe(
      'https://downloads.quarn.example/quarn/changelog.json',
    )
  })

  it.each([
    'https://cdn.quarn.example/quarn/changelog.json',
    'http://downloads.quarn.example/quarn/changelog.json',
    'https://downloads.quarn.example:8443/quarn/changelog.json',
    'https://u:p@downloads.quarn.example/quarn/changelog.json',
    '/quarn/changelog.json',
  ])('is refused off the download server: %s', (changelog_url) => {
    expect(() => changelog_address({ download_origin, changelog_url })).toThrow('changelog_url must be an address on download_origin')
  })
})

describe('content security policy', () => {
  const policy = content_security_policy({
    admin_base_url: 'http://127.0.0.1:47801',
    download_page_url: 'https://quarn.example/download',
    changelog_url: 'https://downloads.quarn.example/quarn/changelog.json',
    byok_hosts: { openai: 'api.openai.com', deepseek: 'api.deepseek.com', glm: 'open.bigmodel.cn', zai: 'api.z.ai' },
    byok_zai_label: 'Z.ai',
    codex_install_page_url: 'https://openai.example/codex',
    support_mail_address: 'support@quarn.example',
  })
  const directives = new Map(
    policy.split(';').map((part) => {
      const [name, ...sources] = part.trim().split(/\s+/)
      return [name, sources] as const
    }),
  )

  it('lets the page fetch only itself, the admin server and the changelog origin', () => {
    expect(directives.get('connect-src')).toEqual(["'self'", 'http://127.0.0.1:47801', 'https://downloads.quarn.example'])
  })

  it("runs only the page's own scripts, and nothing falls back to a wider rule", () => {
    expect(directives.get('default-src')).toEqual(["'self'"])
    expect(directives.get('script-src')).toEqual(["'self'"])
    expect(directives.get('object-src')).toEqual(["'none'"])
    expect(directives.get('frame-src')).toEqual(["'self'"])
  })

  it('lets no injected base address or form send the page elsewhere', () => {
    expect(directives.get('base-uri')).toEqual(["'none'"])
    expect(directives.get('form-action')).toEqual(["'none'"])
  })

  it('names each directive once, in one header line', () => {
    expect(directives.size).toBe(policy.split(';').length)
    expect(policy).not.toMatch(/[\r\n]/)
  })
})
