// @vitest-environment node
import { createHash } from 'node:crypto'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { admin_origin, changelog_address, content_security_policy, feedback_settings, read_page_settings, settings_file } from '../../build-settings'
import { feedback_frame_html, feedback_frame_policy, script_hash } from '../../feedback-frame-build'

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
          admin_origin: 'http://127.0.0.1:47801/',
          download_page_url: 'https://quarn.example/download',
          codex_install_page_url: 'https://openai.example/codex',
          download_origin: 'https://downloads.quarn.example',
          changelog_url: 'https://downloads.quarn.example/quarn/changelog.json',
        }),
      )
      expect(settings_file({ QUARN_BUILD_SETTINGS: file })).toBe(file)
      expect(read_page_settings(file).admin_base_url).toBe('http://127.0.0.1:47801')
      expect(settings_file({})).toMatch(/config\/build-settings\.json$/)
    } finally {
      rmSync(dir, { recursive: true, force: true })
    }
  })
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
  it('lets the page fetch only itself, the admin server and the changelog origin', () => {
    const policy = content_security_policy({
      admin_base_url: 'http://127.0.0.1:47801',
      download_page_url: 'https://quarn.example/download',
      changelog_url: 'https://downloads.quarn.example/quarn/changelog.json',
      codex_install_page_url: 'https://openai.example/codex',
      feedback: null,
    })
    expect(policy).toBe(
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:; " +
        "connect-src 'self' http://127.0.0.1:47801 https://downloads.quarn.example; frame-src 'self'; object-src 'none'",
    )
    // One header line: nothing in it may end the header.
    expect(policy).not.toMatch(/[\r\n]/)
  })
})
