// The sign-in routes in chromium over the fake native side, with the admin server answered by the test.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import type { Browser, Page, Request, Route } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { type CommandTable, fake_native_init_script } from '../fake-native'
import { launch_browser, screenshot_dir, start_dev_server } from './browser'

const ADMIN = 'https://admin.quarn.example'

const dictionaries = Object.fromEntries(
  (['zh', 'en'] as const).map((lang) => [lang, JSON.parse(readFileSync(new URL(`../../src/locales/${lang}.json`, import.meta.url), 'utf8'))]),
) as Record<Lang, Record<string, unknown>>

/** The dictionary text of `key`, placeholders left as they are. */
function tx(lang: Lang, key: string): string {
  const value = key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)?.[part], dictionaries[lang])
  if (typeof value !== 'string') throw new Error(`no text ${key}`)
  return value
}
const ACCESS = 'acc-Secret-0123456789'
const REFRESH = 'ref-Secret-9876543210'

let browser: Browser
let dev: Awaited<ReturnType<typeof start_dev_server>>

beforeAll(async () => {
  ;[browser, dev] = await Promise.all([launch_browser(), start_dev_server()])
})

afterAll(async () => {
  await Promise.all([browser?.close(), dev?.close()])
})

type Lang = 'zh' | 'en'
type AdminAnswer = { status: number; body: unknown }
type AdminHandler = (path: string, body: Record<string, unknown>) => AdminAnswer

interface Session {
  page: Page
  console: string[]
  admin: Array<{ path: string; body: Record<string, unknown> }>
  calls: (cmd?: string) => Promise<Array<{ cmd: string; args: Record<string, unknown> }>>
  boot: () => Promise<unknown[]>
  emit: (event: string, payload: unknown) => Promise<void>
  set: (cmd: string, entry: unknown) => Promise<void>
  shot: (name: string) => Promise<void>
}

const two_workspaces = {
  workspaces: [
    { id: 'ws-team', name: 'Acme Team', type: 'team', role: 'owner', is_active: true },
    { id: 'ws-me', name: 'Ada Personal', type: 'personal', role: '', is_active: false },
  ],
  active_workspace_id: 'ws-team',
  last_workspace_id: null,
  workspace_pick_remembered: false,
}

const one_workspace = {
  workspaces: [{ id: 'ws-me', name: 'Ada Personal', type: 'personal', role: 'owner', is_active: true }],
  active_workspace_id: 'ws-me',
  workspace_pick_remembered: false,
}

/** The commands a fresh, signed-out app answers. */
function signed_out(extra: CommandTable = {}): CommandTable {
  return {
    get_logged_in_user: { reply: 'login-status-result', data: null },
    'plugin:opener|open_url': { result: null },
    'plugin:app|version': { result: '0.7.2035' },
    'plugin:deep-link|get_current': { result: null },
    device_identity: { result: { device_id: 'dev-1', device_name: 'Ada’s laptop' } },
    save_tokens: { result: null },
    keychain_set: { result: null },
    keychain_delete: { result: null },
    keychain_get: { result: 'ws-team' },
    select_workspace: { result: null },
    list_workspaces: { reply: 'list-workspaces-result', data: two_workspaces },
    apply_codex_config: { result: null },
    sync_prefs: { reply: 'prefs-sync-result', data: 'ok' },
    me_profile: {
      reply: 'me-profile-result',
      data: JSON.stringify({
        email: 'ada@example.com',
        workspace: { id: 'ws-team', name: 'Acme Team', kind: 'team' },
        models: ['gpt-5-codex', 'claude-sonnet-4'],
        billing: { balance_micros: 2_500_000 },
      }),
    },
    codex_status: { result: { installed: true, version: '26.1.0', running: true, auto_update: true } },
    relay_stop: { result: null },
    bridge_stop: { result: null },
    ...extra,
  }
}

const boot_recorder = `window.__bootCalls = []; window.__QUARN_BOOT__ = {
  ready: (kind) => window.__bootCalls.push(['ready', kind]),
  report: (stage, detail) => window.__bootCalls.push(['report', stage, detail ?? null]),
};`

async function open_app(
  commands: CommandTable,
  options: { lang?: Lang; admin?: AdminHandler; clock?: boolean; storage?: Record<string, string> } = {},
): Promise<Session> {
  const lang = options.lang ?? 'zh'
  const context = await browser.newContext({ viewport: { width: 960, height: 640 }, locale: lang === 'zh' ? 'zh-CN' : 'en-US' })
  const page = await context.newPage()
  const console_lines: string[] = []
  page.on('console', (m) => console_lines.push(m.text()))
  const admin: Session['admin'] = []
  const handler: AdminHandler = options.admin ?? (() => ({ status: 404, body: { error: 'not_found' } }))
  await page.route(`${ADMIN}/**`, async (route: Route, request: Request) => {
    const cors = { 'access-control-allow-origin': '*', 'access-control-allow-headers': 'content-type' }
    if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: cors })
    const path = new URL(request.url()).pathname
    const body = JSON.parse(request.postData() ?? '{}') as Record<string, unknown>
    admin.push({ path, body })
    const answer = handler(path, body)
    await route.fulfill({ status: answer.status, headers: cors, contentType: 'application/json', body: JSON.stringify(answer.body) })
  })
  if (options.clock) await page.clock.install()
  const storage = { quarn_lang: lang, ...(options.storage ?? {}) }
  await page.addInitScript({ content: `Object.entries(${JSON.stringify(storage)}).forEach(([k, v]) => localStorage.setItem(k, v));` })
  await page.addInitScript({ content: boot_recorder })
  await page.addInitScript({ content: fake_native_init_script(commands) })
  await page.goto(`${dev.url}/`, { waitUntil: 'load' })
  return {
    page,
    console: console_lines,
    admin,
    calls: (cmd) =>
      page.evaluate((c) => (window as unknown as { __fakeNative: { calls: Array<{ cmd: string; args: Record<string, unknown> }> } }).__fakeNative.calls.filter((x) => !c || x.cmd === c), cmd),
    boot: () => page.evaluate(() => (window as unknown as { __bootCalls: unknown[] }).__bootCalls),
    emit: (event, payload) =>
      page.evaluate(([e, p]) => (window as unknown as { __fakeNative: { emit: (e: string, p: unknown) => void } }).__fakeNative.emit(e as string, p), [
        event,
        payload,
      ] as const),
    set: (cmd, entry) =>
      page.evaluate(([c, e]) => (window as unknown as { __fakeNative: { set: (c: string, e: unknown) => void } }).__fakeNative.set(c as string, e), [
        cmd,
        entry,
      ] as const),
    shot: async (name) => {
      await page.evaluate(() => document.fonts.ready)
      await page.screenshot({ path: join(screenshot_dir, `sign-in-${name}-${lang}.png`) })
    },
  }
}

const tokens_reply: AdminAnswer = { status: 200, body: { access: ACCESS, refresh: REFRESH } }

function base64url(value: unknown): string {
  return Buffer.from(JSON.stringify(value)).toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '')
}

async function close(s: Session) {
  expect(s.console.join('\n')).not.toContain(ACCESS)
  expect(s.console.join('\n')).not.toContain(REFRESH)
  await s.page.context().close()
}

describe.each(['zh', 'en'] as const)('sign-in walk (%s)', (lang) => {
  it('opens the browser sign-in on a fresh start, then signs in by e-mail code and picks a workspace', async () => {
    const s = await open_app(signed_out(), {
      lang,
      admin: (path, body) =>
        path.endsWith('/magic-link') ? { status: 200, body: {} } : body.code === 'AB1C' ? tokens_reply : { status: 401, body: { error: 'bad' } },
    })
    await s.page.getByRole('button', { name: tx(lang, 'login.browserReopen') }).waitFor()
    expect(await s.calls('plugin:opener|open_url')).toEqual([
      { cmd: 'plugin:opener|open_url', args: { url: `${ADMIN}/api/v1/auth/authorize?host=login` } },
    ])
    await s.page.waitForFunction(() => (window as unknown as { __bootCalls: unknown[][] }).__bootCalls.some((c) => c[0] === 'ready'))
    expect(await s.boot()).toEqual([
      ['report', 'root-committed', null],
      ['ready', 'login'],
    ])
    await s.shot('browser')

    await s.page.locator('button', { hasText: tx(lang, 'login.browserFallback') }).click()
    await s.page.locator('input[type=email]').fill('ada@example.com')
    await s.shot('email')
    await s.page.locator('form button[type=submit]').first().click()
    const code = s.page.locator('input[autocomplete=one-time-code]')
    await code.waitFor()
    await code.pressSequentially('ab-')
    const submit = s.page.locator('.sent-box button[type=submit]')
    expect(await submit.isDisabled()).toBe(true)
    await code.pressSequentially('1c9')
    expect(await code.inputValue()).toBe('AB1C')
    await s.shot('code')
    await submit.click()

    await s.page.getByTestId('workspace-select').waitFor()
    expect(s.admin.map((a) => a.path)).toEqual(['/api/v1/auth/magic-link', '/api/v1/auth/verify-code'])
    expect(Object.keys(s.admin[1].body)).toEqual(['email', 'code', 'device_id', 'device_name'])
    expect(await s.calls('save_tokens')).toEqual([{ cmd: 'save_tokens', args: { access: ACCESS, refresh: REFRESH } }])
    expect((await s.calls('keychain_delete'))[0].args).toEqual({ key: 'active_workspace' })
    // The active workspace is preselected.
    expect(await s.page.locator('input[name=workspace][value=ws-team]').isChecked()).toBe(true)
    await s.shot('workspace-picker')

    await s.page.locator('input[name=workspace][value=ws-me]').check()
    await s.page.getByTestId('workspace-enter').click()
    await s.page.getByTestId('logged-in-shell').waitFor()
    expect(await s.calls('select_workspace')).toEqual([
      { cmd: 'select_workspace', args: { adminUrl: ADMIN, workspaceId: 'ws-me', remember: false } },
    ])
    expect((await s.calls('keychain_set')).map((c) => c.args)).toEqual([{ key: 'active_workspace', value: 'ws-me' }])
    expect((await s.calls('apply_codex_config')).map((c) => c.args)).toEqual([{ adminUrl: ADMIN }])
    await s.page.waitForFunction(() => (window as unknown as { __bootCalls: unknown[][] }).__bootCalls.some((c) => c[1] === 'workspace'))
    expect((await s.boot()).filter((c) => (c as unknown[])[0] === 'ready')).toEqual([
      ['ready', 'login'],
      ['ready', 'workspace'],
    ])
    await s.emit('config-applied', { ok: true, result: { base_url: 'https://gw.example/v1', models_written: 2, plugins_enabled: 1 } })
    await s.page.getByText(tx(lang, 'shell.health.connectedOk')).waitFor()
    await s.shot('shell')
    await close(s)
  })
})

describe('e-mail code replies', () => {
  it.each([
    ['401 with another error', 401, { error: 'nope' }, tx('en', 'login.codeInvalid')],
    ['429 too many attempts', 429, { error: 'too_many_attempts' }, tx('en', 'login.codeLocked')],
    ['403 device blocked', 403, { error: 'device_blocked' }, tx('en', 'login.deviceBlocked')],
    ['409 without a device list', 409, { error: 'device_limit_reached', limit: 2 }, tx('en', 'login.codeInvalid')],
    ['2xx without both tokens', 200, { access: 'only' }, 'bad response'],
  ])('%s', async (_, status, body, shown) => {
    const s = await open_app(signed_out(), {
      lang: 'en',
      admin: (path) => (path.endsWith('/magic-link') ? { status: 200, body: {} } : { status, body }),
    })
    await s.page.locator('button', { hasText: tx('en', 'login.browserFallback') }).click()
    await s.page.locator('input[type=email]').fill('ada@example.com')
    await s.page.locator('form button[type=submit]').first().click()
    await s.page.locator('input[autocomplete=one-time-code]').fill('WXYZ')
    await s.page.locator('.sent-box button[type=submit]').click()
    await s.page.getByRole('alert').filter({ hasText: shown }).waitFor()
    expect(await s.page.getByTestId('device-limit-dialog').count()).toBe(0)
    expect(await s.calls('save_tokens')).toEqual([])
    await close(s)
  })

  it('shows the link error when the login e-mail cannot be sent', async () => {
    const s = await open_app(signed_out(), { lang: 'en', admin: () => ({ status: 502, body: 'not json' }) })
    await s.page.locator('button', { hasText: tx('en', 'login.browserFallback') }).click()
    await s.page.locator('input[type=email]').fill('ada@example.com')
    await s.page.locator('form button[type=submit]').first().click()
    await s.page.getByRole('alert').filter({ hasText: 'HTTP 502' }).waitFor()
    await close(s)
  })
})

describe.each(['zh', 'en'] as const)('device limit (%s)', (lang) => {
  it('signs another device out and lands in the shell', async () => {
    const limit = {
      error: 'device_limit_reached',
      limit: 2,
      kick_ticket: 'ticket-1',
      devices: [
        { session_id: 's-1', device_name: 'Office Mac', platform: 'macos', last_seen_at: '2026-12-20T09:30:00Z' },
        { session_id: 's-2', device_name: 'Old laptop', platform: '', last_seen_at: '' },
      ],
    }
    const s = await open_app(signed_out({ list_workspaces: { reply: 'list-workspaces-result', data: one_workspace } }), {
      lang,
      admin: (path) =>
        path.endsWith('/magic-link')
          ? { status: 200, body: {} }
          : path.endsWith('/verify-code')
            ? { status: 409, body: limit }
            : tokens_reply,
    })
    await s.page.locator('button', { hasText: tx(lang, 'login.browserFallback') }).click()
    await s.page.locator('input[type=email]').fill('ada@example.com')
    await s.page.locator('form button[type=submit]').first().click()
    await s.page.locator('input[autocomplete=one-time-code]').fill('AB12')
    await s.page.locator('.sent-box button[type=submit]').click()
    const dialog = s.page.getByTestId('device-limit-dialog')
    await dialog.waitFor()
    expect(await dialog.innerText()).toContain('2/2')
    expect(await dialog.innerText()).toContain(`— · ${tx(lang, 'deviceLimit.neverSeen')}`)
    await s.shot('device-limit')
    await dialog.locator('input[value=s-2]').check()
    await dialog.locator('button.bg-brand').click()
    await s.page.getByTestId('logged-in-shell').waitFor()
    expect(s.admin.at(-1)).toEqual({ path: '/api/v1/auth/kick-device', body: { ticket: 'ticket-1', revoke_session_id: 's-2' } })
    expect((await s.calls('keychain_set')).map((c) => c.args)).toEqual([{ key: 'active_workspace', value: 'ws-me' }])
    await close(s)
  })
})

describe('pasted token', () => {
  async function paste(s: Session, text: string) {
    await s.page.locator('button', { hasText: tx('en', 'login.browserFallback') }).click()
    await s.page.locator('button', { hasText: tx('en', 'login.havePaste') }).click()
    await s.page.getByPlaceholder(tx('en', 'login.pastePlaceholder')).fill(text)
    await s.page.locator('.paste-area button[type=submit]').click()
  }

  it('accepts a base64url token pair without padding', async () => {
    const s = await open_app(signed_out({ list_workspaces: { reply: 'list-workspaces-result', data: one_workspace } }), { lang: 'en' })
    await paste(s, `  ${base64url({ access: ACCESS, refresh: REFRESH })}  `)
    await s.page.getByTestId('logged-in-shell').waitFor()
    expect((await s.calls('save_tokens')).map((c) => c.args)).toEqual([{ access: ACCESS, refresh: REFRESH }])
    await close(s)
  })

  it('refuses the same pair as plain JSON', async () => {
    const s = await open_app(signed_out(), { lang: 'en' })
    await paste(s, JSON.stringify({ access: ACCESS, refresh: REFRESH }))
    await s.page.getByRole('alert').filter({ hasText: tx('en', 'login.pasteFormatError') }).waitFor()
    await s.shot('paste-error')
    expect(await s.calls('save_tokens')).toEqual([])
    await close(s)
  })

  it('takes an upper-case UUID as the user id', async () => {
    const s = await open_app(signed_out(), { lang: 'en' })
    await paste(s, 'A1B2C3D4-E5F6-4711-8899-AABBCCDDEEFF')
    await s.page.getByTestId('logged-in-shell').waitFor()
    expect((await s.calls('keychain_set')).map((c) => c.args)).toEqual([{ key: 'user_id', value: 'A1B2C3D4-E5F6-4711-8899-AABBCCDDEEFF' }])
    expect(await s.calls('save_tokens')).toEqual([])
    await close(s)
  })
})

describe('deep links', () => {
  const token_link = `quarn://auth/callback?Access=${ACCESS}&refresh=${REFRESH}`

  it('finishes the browser sign-in this app opened', async () => {
    const s = await open_app(signed_out({ list_workspaces: { reply: 'list-workspaces-result', data: one_workspace } }), { lang: 'en' })
    await s.page.getByText(tx('en', 'login.browserTitle')).waitFor()
    await s.emit('deep-link://new-url', [token_link])
    await s.page.getByTestId('logged-in-shell').waitFor()
    expect((await s.calls('save_tokens')).map((c) => c.args)).toEqual([{ access: ACCESS, refresh: REFRESH }])
    await close(s)
  })

  it('exchanges a one-time code from a link, also when it carries only half a pair', async () => {
    const s = await open_app(signed_out({ list_workspaces: { reply: 'list-workspaces-result', data: one_workspace } }), {
      lang: 'en',
      admin: () => tokens_reply,
    })
    await s.page.getByText(tx('en', 'login.browserTitle')).waitFor()
    await s.emit('deep-link://new-url', ['quarn://auth?access=half&code=one%2Dtime'])
    await s.page.getByTestId('logged-in-shell').waitFor()
    expect(s.admin).toEqual([{ path: '/api/v1/auth/client-exchange', body: { code: 'one-time', device_id: 'dev-1', device_name: 'Ada’s laptop' } }])
    await close(s)
  })

  it.each([
    ['no sign-in pending', 0],
    ['31 minutes after the sign-in started', 31],
  ])('ignores a login link with %s, with a notice and masked values', async (_, minutes) => {
    // Without a pending sign-in: the status check fails, so the browser is never opened.
    const commands =
      minutes === 0 ? signed_out({ get_logged_in_user: { reply: 'login-status-result', ok: false, error: 'keyring locked' } }) : signed_out()
    const s = await open_app(commands, { lang: 'en', clock: true })
    await s.page.getByRole('button', { name: tx('en', 'login.browserReopen') }).waitFor()
    if (minutes > 0) await s.page.clock.fastForward(minutes * 60_000)
    await s.emit('deep-link://new-url', [token_link])
    const notice = s.page.getByTestId('deep-link-ignored')
    await notice.waitFor()
    await s.shot(minutes === 0 ? 'link-ignored' : 'link-ignored-late')
    const diagnostics = await s.page.getByTestId('login-diagnostics').innerText()
    expect(diagnostics).toContain('Access=***&refresh=***')
    expect(diagnostics).toContain('deep link ignored')
    expect(diagnostics).not.toContain(ACCESS)
    expect(diagnostics).not.toContain(REFRESH)
    expect(await s.calls('save_tokens')).toEqual([])
    expect(await s.page.getByTestId('logged-in-shell').count()).toBe(0)
    await close(s)
  })

  it('ignores a link the app was started with, since nothing was pending then', async () => {
    const s = await open_app(signed_out({ 'plugin:deep-link|get_current': { result: [`quarn://auth?code=c0de-Secret`] } }), { lang: 'en' })
    await s.page.getByTestId('deep-link-ignored').waitFor()
    const diagnostics = await s.page.getByTestId('login-diagnostics').innerText()
    expect(diagnostics).toContain('getCurrent → ["quarn://auth?code=***"]')
    expect(diagnostics).not.toContain('c0de-Secret')
    expect(s.admin).toEqual([])
    await close(s)
  })
})

describe('status check', () => {
  it('a failed check shows its text and a retry, and does not open the browser', async () => {
    const s = await open_app(signed_out({ get_logged_in_user: { reply: 'login-status-result', ok: false, error: 'keyring locked' } }), {
      lang: 'en',
    })
    await s.page.getByText(tx('en', 'login.sessionCheckFailed')).waitFor()
    expect(await s.page.getByTestId('login-diagnostics').innerText()).toContain('login status check failed: keyring locked')
    expect(await s.calls('plugin:opener|open_url')).toEqual([])
    await s.set('get_logged_in_user', { reply: 'login-status-result', data: 'user-1' })
    await s.page.getByRole('button', { name: tx('en', 'login.sessionCheckRetry') }).click()
    await s.page.getByTestId('logged-in-shell').waitFor()
    await close(s)
  })
})

describe.each(['zh', 'en'] as const)('signed in (%s)', (lang) => {
  const signed_in = (extra: CommandTable = {}) => signed_out({ get_logged_in_user: { reply: 'login-status-result', data: 'user-1' }, ...extra })

  it('signs out: every step runs even when one fails, and the browser is not opened again', async () => {
    const s = await open_app(signed_in({ bridge_stop: { error: 'bridge busy' } }), { lang })
    await s.page.getByTestId('account-footer').click()
    await s.page.getByTestId('account-menu').waitFor()
    await s.shot('account-menu')
    await s.page.getByTestId('logout').click()
    await s.page.locator('input[type=email]').waitFor()
    const order = (await s.calls()).map((c) => (c.cmd === 'keychain_delete' ? `${c.cmd}:${c.args.key}` : c.cmd))
    const tail = order.slice(order.indexOf('relay_stop'))
    expect(tail.filter((c) => ['relay_stop', 'bridge_stop'].includes(c) || c.startsWith('keychain_delete'))).toEqual([
      'relay_stop',
      'bridge_stop',
      'keychain_delete:access_token',
      'keychain_delete:refresh_token',
      'keychain_delete:user_id',
    ])
    expect(await s.page.getByTestId('login-diagnostics').innerText()).toContain('logout cleanup failed (bridge_stop): bridge busy')
    expect(await s.page.getByTestId('login-footer').innerText()).toContain('Codex …')
    expect(await s.calls('plugin:opener|open_url')).toEqual([])
    await s.shot('signed-out')
    await close(s)
  })

  it('a sign-out whose token deletes fail stays signed in with the error, and its retry signs out once they succeed', async () => {
    const locked = { error: { message: 'secret store is locked' } }
    const s = await open_app(signed_in({ keychain_delete: locked }), { lang })
    await s.page.getByTestId('account-footer').click()
    await s.page.getByTestId('logout').click()
    const dialog = s.page.getByTestId('sign-out-failed')
    await dialog.waitFor()
    expect(await dialog.innerText()).toContain(tx(lang, 'shell.footer.logoutFailedTitle'))
    expect(await dialog.innerText()).toContain('secret store is locked')
    expect(await s.page.getByTestId('logged-in-shell').count()).toBe(1)
    expect(await s.page.locator('input[type=email]').count()).toBe(0)
    await s.shot('sign-out-locked')

    // Unlocked meanwhile: the retry runs every step again and only then shows the sign-in screen.
    const before = (await s.calls('keychain_delete')).length
    await s.set('keychain_delete', { result: null })
    await s.page.getByTestId('sign-out-retry').click()
    await s.page.locator('input[type=email]').waitFor()
    expect(await s.page.getByTestId('sign-out-failed').count()).toBe(0)
    expect((await s.calls('keychain_delete')).slice(before).map((c) => c.args.key)).toEqual(['access_token', 'refresh_token', 'user_id'])
    await close(s)
  })

  it('a sign-out whose only failed delete is the user id still signs out: the tokens are gone', async () => {
    const s = await open_app(signed_in(), { lang })
    await s.page.getByTestId('logged-in-shell').waitFor()
    await s.page.evaluate(() => {
      const native = (window as unknown as { __fakeNative: { set: (c: string, e: unknown) => void } }).__fakeNative
      native.set('keychain_delete', (args: Record<string, unknown>) => {
        if (args.key === 'user_id') throw { message: 'secret store is locked' }
        return null
      })
    })
    await s.page.getByTestId('account-footer').click()
    await s.page.getByTestId('logout').click()
    await s.page.locator('input[type=email]').waitFor()
    expect(await s.page.getByTestId('sign-out-failed').count()).toBe(0)
    await close(s)
  })

  it('a revoked session closes the workspace picker and shows the revoked text without opening the browser', async () => {
    const s = await open_app(signed_out(), { lang })
    await s.page.getByRole('button', { name: tx(lang, 'login.browserReopen') }).waitFor()
    await s.page.locator('button', { hasText: tx(lang, 'login.browserFallback') }).click()
    await s.page.locator('button', { hasText: tx(lang, 'login.havePaste') }).click()
    await s.page.locator('.paste-area input').fill(base64url({ access: ACCESS, refresh: REFRESH }))
    await s.page.locator('.paste-area button[type=submit]').click()
    await s.page.getByTestId('workspace-select').waitFor()
    await s.emit('session-revoked', null)
    await s.page.getByText(tx(lang, 'login.sessionRevoked')).waitFor()
    expect(await s.page.getByTestId('workspace-select').count()).toBe(0)
    expect(await s.calls('plugin:opener|open_url')).toHaveLength(1)
    await s.shot('revoked')
    await close(s)
  })

  it('switches the workspace, and rolls the choice back when Codex cannot be set up for it', async () => {
    const s = await open_app(signed_in({ resync_config_ws: { error: 'CHATGPT_MODE: personal login active' } }), { lang })
    await s.page.getByTestId('logged-in-shell').waitFor()
    await s.page.getByTestId('account-footer').click()
    const switcher = s.page.getByTestId('workspace-switcher')
    await switcher.waitFor()
    await switcher.locator('button').first().click()
    await switcher.locator('button', { hasText: 'Ada Personal' }).click()
    expect(await s.page.getByTestId('switch-workspace-confirm').innerText()).toBe(tx(lang, 'shell.footer.switchWorkspaceConfirmYes'))
    await s.shot('switch-confirm')
    await s.page.getByTestId('switch-workspace-confirm').click()
    await switcher.getByRole('alert').waitFor()
    expect(await switcher.getByRole('alert').innerText()).toBe(tx(lang, 'shell.footer.switchWorkspaceChatgptMode'))
    expect((await s.calls('keychain_set')).map((c) => c.args)).toEqual([
      { key: 'active_workspace', value: 'ws-me' },
      { key: 'active_workspace', value: 'ws-team' },
    ])
    expect(await s.calls('restart_codex')).toEqual([])
    await s.shot('switch-failed')

    await s.set('resync_config_ws', { result: null })
    await s.set('restart_codex', { result: null })
    await switcher.locator('button', { hasText: 'Ada Personal' }).click()
    await s.page.getByTestId('switch-workspace-confirm').click()
    await s.page.waitForFunction(() =>
      (window as unknown as { __fakeNative: { calls: Array<{ cmd: string }> } }).__fakeNative.calls.some((c) => c.cmd === 'restart_codex'),
    )
    expect((await s.calls('resync_config_ws')).at(-1)?.args).toEqual({ adminUrl: ADMIN, workspace: 'ws-me' })
    await close(s)
  })
})
