// A signed-in app in chromium over the fake native side: the built page, a pinned locale and time zone,
// and the handles the view tests drive it with.
import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { join } from 'node:path'
import type { Browser, Page } from 'playwright-core'
import { type CommandTable, fake_native_init_script } from '../fake-native'
import { screenshot_dir } from './browser'

export type Lang = 'zh' | 'en'
export type Scheme = 'light' | 'dark'

export const MAC_AGENT =
  'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0 Safari/537.36'
export const LINUX_AGENT = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0 Safari/537.36'

const dictionaries = Object.fromEntries(
  (['zh', 'en'] as const).map((lang) => [lang, JSON.parse(readFileSync(new URL(`../../src/locales/${lang}.json`, import.meta.url), 'utf8'))]),
) as Record<Lang, Record<string, unknown>>

/** The dictionary text of `key` with its placeholders filled. */
export function tx(lang: Lang, key: string, values: Record<string, string | number> = {}): string {
  const value = key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)?.[part], dictionaries[lang])
  if (typeof value !== 'string') throw new Error(`no text ${key}`)
  return value.replace(/\{\{\s*(\w+)\s*\}\}/g, (_, name: string) => String(values[name] ?? `{{${name}}}`))
}

export const profile = {
  email: 'ada@example.com',
  workspace: { id: 'ws-team', name: 'Acme Team', kind: 'team' },
  workspace_plan: 'pro',
  models: ['gpt-5-codex', 'claude-sonnet-4', 'gemini-2.5-pro', 'o3'],
}

export interface CodexState {
  installed: boolean
  version: string | null
  running: boolean
  auto_update: boolean
}

export const codex_running: CodexState = { installed: true, version: '26.527.31326', running: true, auto_update: true }

/** The commands a signed-in app answers; `extra` replaces or adds entries. */
export function signed_in(extra: CommandTable = {}, options: { codex?: CodexState; profile?: unknown } = {}): CommandTable {
  return {
    get_logged_in_user: { reply: 'login-status-result', data: 'user-1' },
    'plugin:opener|open_url': { result: null },
    'plugin:app|version': { result: '0.7.2035' },
    'plugin:deep-link|get_current': { result: null },
    device_identity: { result: { device_id: 'dev-1', device_name: 'Ada’s laptop' } },
    keychain_get: { result: 'ws-team' },
    keychain_set: { result: null },
    apply_codex_config: { result: null },
    sync_prefs: { reply: 'prefs-sync-result', data: 'ok' },
    list_workspaces: {
      reply: 'list-workspaces-result',
      data: { workspaces: [{ id: 'ws-team', name: 'Acme Team', type: 'team', role: 'member', is_active: true }], active_workspace_id: 'ws-team' },
    },
    me_profile: { reply: 'me-profile-result', data: JSON.stringify(options.profile ?? profile) },
    codex_status: { result: options.codex ?? codex_running },
    codex_plugins: { result: [] },
    codex_memories: { result: [] },
    list_mcp_servers: { result: [{ name: 'files' }, { name: 'search' }, { name: 'docs' }] },
    bridge_status: { result: { running: false, url: null, pair_code: null, codex_cdp: false } },
    relay_status: { result: false },
    activity_log: { result: [] },
    handoff_active: { result: false },
    ...extra,
  }
}

export interface Session {
  page: Page
  lang: Lang
  console: string[]
  calls: (cmd?: string) => Promise<Array<{ cmd: string; args: Record<string, unknown> }>>
  emit: (event: string, payload: unknown) => Promise<void>
  set: (cmd: string, entry: unknown) => Promise<void>
  /** Gives `cmd` an answer that resolves at once, without a timer (for tests on a paused clock). */
  answerNow: (cmd: string, value: unknown) => Promise<void>
  /** The gateway reports the configuration applied. */
  connect: (baseUrl?: string) => Promise<void>
  shot: (name: string) => Promise<void>
  close: () => Promise<void>
}

const settings = JSON.parse(readFileSync(new URL('../../../config/build-settings.json', import.meta.url), 'utf8')) as { changelog_url: string }

export const changelog = {
  entries: [
    { version: '0.7.2035', date: '2026-05-20', highlights: { zh: ['模型测试按推理强度分别显示'], en: ['Model tests show each reasoning effort'] } },
    { version: '0.7.2100', date: '2026-05-28', highlights: { zh: ['概览显示手机遥控状态'], en: ['The overview shows the phone remote'] } },
  ],
}

export interface OpenOptions {
  lang?: Lang
  scheme?: Scheme
  mac?: boolean
  clock?: boolean
  storage?: Record<string, string>
  /** The release-notes document the download server answers with; a number answers with that status. */
  changelog?: unknown
}

export async function open_signed_in(browser: Browser, url: string, commands: CommandTable, options: OpenOptions = {}): Promise<Session> {
  const lang = options.lang ?? 'zh'
  const context = await browser.newContext({
    viewport: { width: 960, height: 640 },
    locale: lang === 'zh' ? 'zh-CN' : 'en-US',
    timezoneId: 'Asia/Shanghai',
    colorScheme: options.scheme ?? 'light',
    userAgent: options.mac ? MAC_AGENT : LINUX_AGENT,
  })
  const page = await context.newPage()
  const console_lines: string[] = []
  page.on('console', (m) => console_lines.push(m.text()))
  await page.route(settings.changelog_url, (route) =>
    typeof options.changelog === 'number'
      ? route.fulfill({ status: options.changelog, body: 'unavailable' })
      : route.fulfill({
          status: 200,
          contentType: 'application/json',
          headers: { 'access-control-allow-origin': '*' },
          body: JSON.stringify(options.changelog ?? changelog),
        }),
  )
  if (options.clock) await page.clock.install({ time: new Date('2026-06-01T02:00:00Z') })
  const storage = { quarn_lang: lang, ...(options.storage ?? {}) }
  await page.addInitScript({ content: `Object.entries(${JSON.stringify(storage)}).forEach(([k, v]) => localStorage.setItem(k, v));` })
  await page.addInitScript({ content: fake_native_init_script(commands) })
  await page.goto(`${url}/`, { waitUntil: 'load' })
  await page.getByTestId('logged-in-shell').waitFor()
  type Fake = {
    calls: Array<{ cmd: string; args: Record<string, unknown> }>
    emit: (e: string, p: unknown) => void
    set: (c: string, e: unknown) => void
  }
  const s: Session = {
    page,
    lang,
    console: console_lines,
    calls: (cmd) =>
      page.evaluate(
        ([c]) => (window as unknown as { __fakeNative: Fake }).__fakeNative.calls.filter((x) => !c || x.cmd === c),
        [cmd ?? ''] as const,
      ),
    emit: (event, payload) =>
      page.evaluate(([e, p]) => (window as unknown as { __fakeNative: Fake }).__fakeNative.emit(e as string, p), [event, payload] as const),
    set: (cmd, entry) =>
      page.evaluate(([c, e]) => (window as unknown as { __fakeNative: Fake }).__fakeNative.set(c as string, e), [cmd, entry] as const),
    answerNow: (cmd, value) =>
      page.evaluate(([c, v]) => (window as unknown as { __fakeNative: Fake }).__fakeNative.set(c as string, () => v), [cmd, value] as const),
    connect: (baseUrl = 'https://gw.acme.example/v1') =>
      s.emit('config-applied', { ok: true, result: { base_url: baseUrl, models_written: 4, plugins_enabled: 0 } }),
    shot: async (name) => {
      await page.evaluate(() => document.fonts.ready)
      await page.screenshot({ path: join(screenshot_dir, `${name}.png`), animations: 'disabled', caret: 'hide' })
    },
    close: () => context.close(),
  }
  return s
}

const axe_source = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8')

/** What axe-core finds in `selector` as a control without an accessible name. */
export async function unnamed_controls(page: Page, selector: string): Promise<string[]> {
  // Evaluated over DevTools: the page's script policy does not apply.
  await page.evaluate(axe_source)
  return page.evaluate(async (within) => {
    type Axe = { run: (c: unknown, o: unknown) => Promise<{ violations: Array<{ id: string; nodes: Array<{ html: string }> }> }> }
    const axe = (window as unknown as { axe: Axe }).axe
    const rules = ['button-name', 'input-button-name', 'label', 'select-name', 'link-name', 'aria-input-field-name', 'aria-toggle-field-name', 'aria-command-name']
    const result = await axe.run(within, { runOnly: { type: 'rule', values: rules } })
    return result.violations.flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.html}`))
  }, selector)
}
