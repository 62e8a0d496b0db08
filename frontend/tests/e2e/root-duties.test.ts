// The app root's page-wide pieces in the built page (policy on) over the fake native side: error capture,
// the quota card, the launch button, the self-test panel and the message dialog.
import { join } from 'node:path'
import type { Browser, Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { type CommandTable, fake_native_init_script, framework_fakes } from '../fake-native'
import { launch_browser, screenshot_dir, start_built_page, start_dev_server } from './browser'

const ADMIN = 'https://admin.quarn.example'

let browser: Browser
let built: Awaited<ReturnType<typeof start_built_page>>

beforeAll(async () => {
  ;[browser, built] = await Promise.all([launch_browser(), start_built_page()])
})

afterAll(async () => {
  await Promise.all([browser?.close(), built?.close()])
})

type Lang = 'zh' | 'en'
type Scheme = 'light' | 'dark'

interface Profile {
  plan?: string
  kind?: string
  used?: number
  quota?: number
  balance?: number
  pool?: { status: string; owner: boolean; email?: string }
}

function profile_text({ plan = 'pro', kind = 'personal', used = 0, quota = 50, balance, pool }: Profile): string {
  return JSON.stringify({
    email: 'ada@example.com',
    workspace_plan: plan,
    workspace: { id: 'ws-me', name: 'Ada', kind },
    models: ['gpt-5-codex'],
    billing: {
      subscription_used_micros: used * 1_000_000,
      subscription_quota_micros: quota * 1_000_000,
      ...(balance !== undefined ? { balance_micros: balance * 1_000_000 } : {}),
      ...(pool ? { pool_status: pool.status, pool_is_owner: pool.owner, pool_owner_email: pool.email ?? null } : {}),
    },
  })
}

function signed_in(profile: Profile = {}, extra: CommandTable = {}): CommandTable {
  return {
    get_logged_in_user: { reply: 'login-status-result', data: 'user-1' },
    'plugin:deep-link|get_current': { result: null },
    keychain_get: { result: 'ws-me' },
    list_workspaces: {
      reply: 'list-workspaces-result',
      data: { workspaces: [{ id: 'ws-me', name: 'Ada', type: 'personal', role: 'owner', is_active: true }], active_workspace_id: 'ws-me' },
    },
    apply_codex_config: { result: null },
    sync_prefs: { reply: 'prefs-sync-result', data: 'ok' },
    me_profile: { reply: 'me-profile-result', data: profile_text(profile) },
    codex_status: { result: { installed: true, version: '26.1.0', running: false, auto_update: true } },
    report_version: { reply: 'version-report-result', data: '{}' },
    record_client_error: { result: null },
    report_error: { result: null },
    launch_codex: { result: null },
    gateway_selftest: { result: null },
    console_auth_url: { result: `${ADMIN}/auth/console?once=1` },
    ...extra,
  }
}

interface Session {
  page: Page
  calls: (cmd: string) => Promise<Array<Record<string, unknown>>>
  emit: (event: string, payload: unknown) => Promise<void>
  shot: (name: string) => Promise<void>
}

async function open_shell(
  commands: CommandTable,
  options: { lang?: Lang; scheme?: Scheme; clock?: boolean; storage?: Record<string, string>; url?: string } = {},
): Promise<Session> {
  const lang = options.lang ?? 'zh'
  const scheme = options.scheme ?? 'light'
  const context = await browser.newContext({
    viewport: { width: 960, height: 640 },
    locale: lang === 'zh' ? 'zh-CN' : 'en-US',
    timezoneId: 'Asia/Shanghai',
    colorScheme: scheme,
  })
  const page = await context.newPage()
  await page.route(`${ADMIN}/**`, (route) =>
    route.fulfill({ status: 404, headers: { 'access-control-allow-origin': '*' }, contentType: 'application/json', body: '{}' }),
  )
  if (options.clock) await page.clock.install()
  const storage = { quarn_lang: lang, ...(options.storage ?? {}) }
  await page.addInitScript({ content: `Object.entries(${JSON.stringify(storage)}).forEach(([k, v]) => localStorage.setItem(k, v));` })
  await page.addInitScript({ content: fake_native_init_script(commands, {}, [{ extension: framework_fakes, config: { appVersion: '0.7.2035' } }]) })
  await page.goto(options.url ?? `${built.url}/`, { waitUntil: 'load' })
  return {
    page,
    calls: (cmd) =>
      page.evaluate(
        (c) => (window as unknown as { __fakeNative: { callsOf: (c: string) => Array<{ args: Record<string, unknown> }> } }).__fakeNative.callsOf(c).map((x) => x.args),
        cmd,
      ),
    emit: (event, payload) =>
      page.evaluate(([e, p]) => (window as unknown as { __fakeNative: { emit: (e: string, p: unknown) => void } }).__fakeNative.emit(e as string, p), [
        event,
        payload,
      ] as const),
    shot: async (name) => {
      await page.evaluate(() => document.fonts.ready)
      await page.screenshot({ path: join(screenshot_dir, `${name}-${lang}-${scheme}.png`) })
    },
  }
}

describe('error capture', () => {
  it('records both errors and reports only the one raised after quarn_error_reporting became "1"', async () => {
    const s = await open_shell(signed_in())
    await s.page.getByTestId('logged-in-shell').waitFor()
    await s.page.evaluate(() => {
      setTimeout(() => {
        throw new Error('first failure')
      })
    })
    await expect.poll(async () => (await s.calls('record_client_error')).length).toBe(1)
    await s.page.evaluate(() => {
      localStorage.setItem('quarn_error_reporting', '1')
      void Promise.reject(42)
    })
    await expect.poll(async () => (await s.calls('record_client_error')).length).toBe(2)
    expect(await s.calls('record_client_error')).toEqual([
      { message: 'Uncaught Error: first failure', kind: 'error' },
      { message: 'unhandledrejection', kind: 'unhandledrejection' },
    ])
    expect(await s.calls('report_error')).toEqual([{ message: 'unhandledrejection', stack: null, kind: 'unhandledrejection' }])
    await s.page.context().close()
  })
})

describe('quota card', () => {
  it.each<[string, Profile, string]>([
    ['credits-destructive', { used: 45, balance: 5 }, 'account-quota'],
    ['credits-warning', { used: 30, balance: 20 }, 'account-quota'],
    ['credits-brand', { used: 5, balance: 45 }, 'account-quota'],
    ['unavailable', { quota: 0, balance: 0 }, 'account-quota-unavailable'],
    ['basic', { plan: 'basic' }, 'account-quota-basic'],
    ['org-exhausted-owner', { kind: 'enterprise', plan: 'team', pool: { status: 'exhausted', owner: true, email: 'boss@acme.example' } }, 'account-quota-org'],
    ['org-unavailable', { kind: 'team', plan: 'team', pool: { status: 'unavailable', owner: false } }, 'account-quota-org'],
  ])('%s', async (name, profile, testId) => {
    const s = await open_shell(signed_in(profile))
    await s.page.getByTestId('account-footer').click()
    await s.page.getByTestId(testId).waitFor()
    await s.shot(`quota-${name}`)
    if (name === 'credits-destructive') {
      const bar = s.page.getByTestId('account-quota-bar')
      expect(await bar.getAttribute('data-tone')).toBe('destructive')
      const [bar_width, track_width] = await Promise.all([
        bar.evaluate((el) => el.getBoundingClientRect().width),
        bar.evaluate((el) => el.parentElement!.getBoundingClientRect().width),
      ])
      expect(Math.round((bar_width / track_width) * 100)).toBe(90)
      await s.page.getByTestId('account-manage-billing').click()
      await expect.poll(() => s.calls('plugin:opener|open_url')).toEqual([{ url: `${ADMIN}/auth/console?once=1` }])
      expect(await s.calls('console_auth_url')).toEqual([{ adminUrl: ADMIN, next: '/workspace/billing?utm=client_billing' }])
    }
    if (name === 'org-exhausted-owner') {
      expect(await s.page.getByTestId(testId).innerText()).toContain('boss@acme.example')
      await s.page.getByTestId('account-quota-link').click()
      await expect.poll(() => s.calls('console_auth_url')).toEqual([{ adminUrl: ADMIN, next: '/workspace/billing?utm=client_menu' }])
    }
    await s.page.context().close()
  })
})

describe('launch button', () => {
  it('starts one launch for two clicks within 3 s, and a failure becomes its hover text', async () => {
    const failure = '未找到已验证的 Codex/ChatGPT 应用（open 失败）—— 请确认已安装'
    const s = await open_shell(signed_in({}, { launch_codex: { error: failure } }), { clock: true })
    const button = s.page.getByTestId('launch-codex')
    await button.waitFor()
    await s.shot('launch-idle')
    await button.click()
    await expect.poll(() => button.innerText()).toBe('启动中…')
    await s.shot('launch-busy')
    // Time also flows by itself meanwhile, so the checks keep well clear of the 3 s mark.
    await s.page.clock.runFor(2_000)
    await button.click({ force: true })
    expect(await s.calls('launch_codex')).toHaveLength(1)
    await s.page.clock.runFor(1_100)
    await expect.poll(() => button.innerText()).toBe('启动')
    expect(await button.getAttribute('title')).toBe(failure)
    await button.click()
    await expect.poll(async () => (await s.calls('launch_codex')).length).toBe(2)
    await s.page.context().close()
  })
})

const selftest_rows = [
  { step: '网关连通', ok: true, http_status: 200, detail: 'https://gateway.quarn.example/v1 reachable in 83 ms' },
  { step: 'channel', ok: true, http_status: null, detail: '' },
  { step: 'token', ok: false, http_status: 0, detail: 'connect ECONNREFUSED 127.0.0.1:443\nretry later; a very-long-unbroken-word-that-must-wrap-inside-the-panel-without-overflowing-it' },
]

describe.each<[Lang, Scheme]>([
  ['zh', 'light'],
  ['zh', 'dark'],
  ['en', 'light'],
  ['en', 'dark'],
])('self-test panel (%s, %s)', (lang, scheme) => {
  it('shows progress, then the rows, and a second open while running starts nothing', async () => {
    const s = await open_shell(signed_in(), { lang, scheme })
    await s.page.getByTestId('account-footer').click()
    await s.page.getByTestId('run-selftest').click()
    await s.page.getByTestId('selftest-running').waitFor()
    const modal = s.page.getByTestId('selftest-modal')
    expect(await modal.getAttribute('aria-modal')).toBe('true')
    expect(await s.page.getByTestId('selftest-close').getAttribute('aria-label')).toBe(lang === 'zh' ? '关闭' : 'Close')
    await s.shot('selftest-running')
    await s.page.getByTestId('selftest-close').click()
    await s.page.getByTestId('account-footer').click()
    expect(await s.page.getByTestId('run-selftest').isDisabled()).toBe(true)
    expect(await s.page.getByTestId('run-selftest').innerText()).toBe(lang === 'zh' ? '自检中…' : 'Testing…')
    await s.page.getByTestId('account-footer').click()
    expect(await s.calls('gateway_selftest')).toEqual([{ adminUrl: ADMIN, lang }])
    await s.emit('selftest-done', selftest_rows)
    await s.page.getByTestId('account-footer').click()
    await s.page.getByTestId('run-selftest').click()
    // Not running any more: this open starts the next run.
    await expect.poll(async () => (await s.calls('gateway_selftest')).length).toBe(2)
    await s.emit('selftest-done', selftest_rows)
    await s.page.getByTestId('selftest-row').first().waitFor()
    expect(await s.page.getByTestId('selftest-row').allInnerTexts()).toEqual([
      expect.stringContaining('✓ 网关连通 · HTTP 200'),
      '✓ channel',
      expect.stringContaining('✗ token · HTTP 0'),
    ])
    const overflow = await modal.evaluate((el) => el.scrollWidth > el.clientWidth)
    expect(overflow).toBe(false)
    await s.shot('selftest-results')
    await s.page.context().close()
  })
})

describe('message dialog (dev server: no view asks for it yet)', () => {
  let dev: Awaited<ReturnType<typeof start_dev_server>>
  beforeAll(async () => {
    dev = await start_dev_server()
  })
  afterAll(async () => {
    await dev?.close()
  })

  it.each<[Lang, Scheme]>([
    ['zh', 'light'],
    ['zh', 'dark'],
    ['en', 'light'],
    ['en', 'dark'],
  ])('blocks until OK (%s, %s)', async (lang, scheme) => {
    const s = await open_shell(signed_in(), { lang, scheme, url: `${dev.url}/` })
    await s.page.getByTestId('logged-in-shell').waitFor()
    const title = lang === 'zh' ? '更新失败' : 'Update failed'
    const body = lang === 'zh' ? '更新失败：磁盘空间不足（还需要 182 MB）' : 'Update failed: not enough disk space (182 MB more needed)'
    // A string, so the test runner leaves the page's own dynamic import alone.
    await s.page.evaluate(`import('/src/app/message/show-message.ts').then((m) => {
      window.__acknowledged = false
      m.show_message({ title: ${JSON.stringify(title)}, message: ${JSON.stringify(body)}, tone: 'error' }).then(() => { window.__acknowledged = true })
    })`)
    const dialog = s.page.getByRole('alertdialog', { name: title })
    await dialog.waitFor()
    expect(await dialog.getAttribute('aria-modal')).toBe('true')
    await s.shot('message-dialog')
    expect(await s.page.evaluate(() => (window as { __acknowledged?: boolean }).__acknowledged)).toBe(false)
    await s.page.getByTestId('message-dialog-ok').click()
    await expect.poll(() => s.page.evaluate(() => (window as { __acknowledged?: boolean }).__acknowledged)).toBe(true)
    expect(await s.page.getByTestId('message-dialog').count()).toBe(0)
    await s.page.context().close()
  })
})
