// @vitest-environment node
import { createHash } from 'node:crypto'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { admin_origin, changelog_address, content_security_policy, feedback_settings, flag_setting, mail_address, read_page_settings, settings_file } from '../../build-settings'
import { feedback_frame_html, feedback_frame_policy, script_hash } from '../../feedback-frame-build'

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

/** The page settings of a settings file that holds every setting, with `overrides` over them. */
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

describe('provider hosts of the build settings', () => {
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

describe('Codex install page of the build settings', () => {
  // The page opens it in the system browser; anything but a plain https address is a mistake in the file.
  it.each(['http://openai.example/codex', 'javascript:alert(1)', 'https://user:pass@openai.example/codex', 'openai.example/codex'])(
    'refuses %j',
    (value) => {
      expect(() => read_with({ codex_install_page_url: value })).toThrow('build settings: codex_install_page_url must be an https address')
    },
  )
})

describe('feedback settings of the build', () => {
  const good = {
    feedback_widget_script_url: 'https://feedback.example/widget/v1.js',
    feedback_service_url: 'https://feedback.example/',
    feedback_widget_integrity: 'sha384-oqVuAfXRKap7fdgcCY5uykM6+R9GqQ8K/uxy9rx7HNQlGYl1kPzQho1wx4JwY8wC',
  }

  it('takes none as no feedback, and all three as the widget, the service origin without its slash', () => {
    expect(feedback_settings({})).toBeNull()
    expect(feedback_settings(good)).toEqual({
      script_url: 'https://feedback.example/widget/v1.js',
      service_url: 'https://feedback.example',
      integrity: good.feedback_widget_integrity,
    })
  })

  it.each([
    ['one missing', { ...good, feedback_service_url: undefined }, 'are set together or not at all'],
    ['an http script', { ...good, feedback_widget_script_url: 'http://feedback.example/w.js' }, 'feedback_widget_script_url must be an https address'],
    ['an http service', { ...good, feedback_service_url: 'http://127.0.0.1:9000' }, 'feedback_service_url must be an https address'],
    ['credentials in the address', { ...good, feedback_widget_script_url: 'https://u:p@feedback.example/w.js' }, 'must be an https address'],
    ['an empty text', { ...good, feedback_widget_integrity: ' ' }, 'feedback_widget_integrity must be a non-empty text'],
    ['a bare digest', { ...good, feedback_widget_integrity: 'oqVuAfXRKap7fdgcCY5uykM6' }, 'must be a hash algorithm and a Base64 digest'],
    ['an unknown algorithm', { ...good, feedback_widget_integrity: 'md5-oqVuAfXRKap7fdgc' }, 'must be a hash algorithm and a Base64 digest'],
  ])('refuses %s', (_name, settings, message) => {
    expect(() => feedback_settings(settings)).toThrow(message)
  })
})

describe('view timings switch of the build', () => {
  it('is off unless a build sets it', () => {
    expect(flag_setting({}, 'log_view_timings')).toBe(false)
    expect(flag_setting({ log_view_timings: false }, 'log_view_timings')).toBe(false)
    expect(flag_setting({ log_view_timings: true }, 'log_view_timings')).toBe(true)
  })

  it.each(['true', 1, null, 'yes'])('refuses %j, so a typo never turns it on or off quietly', (value) => {
    expect(() => flag_setting({ log_view_timings: value }, 'log_view_timings')).toThrow(
      'build settings: log_view_timings must be true or false',
    )
  })

  it('stays off in the shipped settings file', () => {
    expect(read_page_settings(settings_file({})).view_timings).toBe(false)
  })
})

describe('feedback frame page', () => {
  const feedback = { script_url: 'https://cdn.feedback.example/w.js', service_url: 'https://acme.feedback.example', integrity: 'sha384-x' }
  const hash = script_hash('tell()')

  it('runs its own script by hash and the widget origin only, and lets the widget reach the service', () => {
    const policy = feedback_frame_policy(feedback, hash)
    expect(hash).toBe("'sha256-" + createHash('sha256').update('tell()').digest('base64') + "'")
    expect(policy).toContain(`script-src ${hash} https://cdn.feedback.example;`)
    expect(policy).toContain('default-src https://cdn.feedback.example https://acme.feedback.example;')
    expect(policy).toContain("object-src 'none'")
    // No source names the app itself: the frame has no origin to match it.
    expect(policy).not.toContain("'self'")
    expect(feedback_frame_policy(null, hash)).toContain(`default-src 'none'; script-src ${hash};`)
    expect(policy).not.toMatch(/[\r\n]/)
  })

  // A frame inside the frame, or a form it posts, would navigate off the app and be handed to the system browser.
  it.each([
    ['with the widget', feedback],
    ['without it', null],
  ])('lets the page neither embed a frame nor send a form %s', (_, settings) => {
    const directives = feedback_frame_policy(settings, hash).split('; ')
    expect(directives).toContain("frame-src 'none'")
    expect(directives).toContain("form-action 'none'")
  })

  it('holds its script inline under its policy, and refuses a script that would end the element', () => {
    const html = feedback_frame_html('tell()', feedback_frame_policy(feedback, hash))
    expect(html).toContain('<script>tell()</script>')
    expect(html).toContain(`<meta http-equiv="Content-Security-Policy" content="${feedback_frame_policy(feedback, hash)}" />`)
    expect(() => feedback_frame_html('a("</script><script>x()")', '')).toThrow('cannot be inlined')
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
    feedback: null,
    view_timings: false,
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
