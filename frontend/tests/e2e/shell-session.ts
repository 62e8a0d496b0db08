// A signed-in shell of the built page in chromium, over the fake native side, with every request off
// loopback refused. Shared by the browser tests of the signed-in views.
import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { join } from 'node:path'
import type { Browser, Page } from 'playwright-core'
import { type CommandTable, fake_native_init_script } from '../fake-native'
import { screenshot_dir } from './browser'

export type Lang = 'zh' | 'en'
export type Scheme = 'light' | 'dark'

export const ADMIN = 'https://admin.quarn.example'
export const FIXED_NOW = new Date('2026-12-01T10:00:00Z')

const dictionaries = Object.fromEntries(
  (['zh', 'en'] as const).map((lang) => [lang, JSON.parse(readFileSync(new URL(`../../src/locales/${lang}.json`, import.meta.url), 'utf8'))]),
) as Record<Lang, Record<string, unknown>>

/** The dictionary text of `key` with its {{placeholders}} filled from `values`. */
export function tx(lang: Lang, key: string, values: Record<string, string | number> = {}): string {
  const value = key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)?.[part], dictionaries[lang])
  if (typeof value !== 'string') throw new Error(`no text ${key}`)
  return value.replace(/\{\{(\w+)\}\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole))
}

export function profile(fields: Record<string, unknown> = {}): string {
  return JSON.stringify({
    email: 'ada@example.com',
    workspace: { id: 'ws-me', name: 'Ada Personal', kind: 'personal' },
    workspace_plan: 'pro',
    models: ['gpt-5-codex'],
    ...fields,
  })
}

/** The commands a signed-in app answers; `extra` replaces or adds entries. */
export function signed_in(extra: CommandTable = {}, profile_text: string = profile()): CommandTable {
  return {
    get_logged_in_user: { reply: 'login-status-result', data: 'user-1' },
    'plugin:app|version': { result: '0.7.2035' },
    'plugin:deep-link|get_current': { result: null },
    device_identity: { result: { device_id: 'dev-1', device_name: 'Ada’s laptop' } },
    keychain_get: { result: 'ws-me' },
    list_workspaces: {
      reply: 'list-workspaces-result',
      data: { workspaces: [{ id: 'ws-me', name: 'Ada Personal', type: 'personal', role: 'owner', is_active: true }], active_workspace_id: 'ws-me' },
    },
    sync_prefs: { reply: 'prefs-sync-result', data: 'ok' },
    me_profile: { reply: 'me-profile-result', data: profile_text },
    codex_status: { result: { installed: true, version: '26.1.0', running: false, auto_update: true } },
    codex_memories: { result: [] },
    ...extra,
  }
}

export interface Shell {
  page: Page
  lang: Lang
  console: string[]
  calls: (cmd?: string) => Promise<Array<{ cmd: string; args: Record<string, unknown> }>>
  emit: (event: string, payload: unknown) => Promise<void>
  set: (cmd: string, entry: unknown) => Promise<void>
  listeners: (event: string) => Promise<number>
  /** Opens a view by its navigation label. */
  open: (nav: string) => Promise<void>
  shot: (name: string) => Promise<void>
  close: () => Promise<void>
}

export async function open_shell(
  browser: Browser,
  url: string,
  commands: CommandTable,
  options: { lang?: Lang; scheme?: Scheme } = {},
): Promise<Shell> {
  const lang = options.lang ?? 'zh'
  const scheme = options.scheme ?? 'light'
  const context = await browser.newContext({
    viewport: { width: 1024, height: 900 },
    locale: lang === 'zh' ? 'zh-CN' : 'en-US',
    timezoneId: 'Asia/Shanghai',
    colorScheme: scheme,
  })
  // Nothing leaves this machine: the admin server and every other outside address are refused.
  await context.route(/^(?!https?:\/\/127\.0\.0\.1[:/])/, (route) => route.abort('blockedbyclient'))
  const page = await context.newPage()
  const console_lines: string[] = []
  page.on('console', (m) => console_lines.push(m.text()))
  await page.clock.setFixedTime(FIXED_NOW)
  await page.addInitScript({ content: `localStorage.setItem('quarn_lang', ${JSON.stringify(lang)});` })
  await page.addInitScript({ content: fake_native_init_script(commands) })
  await page.goto(`${url}/`, { waitUntil: 'load' })
  await page.getByTestId('logged-in-shell').waitFor()
  type Fake = {
    calls: Array<{ cmd: string; args: Record<string, unknown> }>
    emit: (e: string, p: unknown) => void
    set: (c: string, e: unknown) => void
    listenerCount: (e: string) => number
  }
  return {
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
    listeners: (event) => page.evaluate((e) => (window as unknown as { __fakeNative: Fake }).__fakeNative.listenerCount(e), event),
    open: async (nav) => {
      await page.locator('nav button, aside button').filter({ hasText: tx(lang, nav) }).first().click()
    },
    shot: async (name) => {
      await page.evaluate(() => document.fonts.ready)
      await page.screenshot({ path: join(screenshot_dir, `${name}-${lang}-${scheme}.png`), fullPage: true })
    },
    close: () => context.close(),
  }
}

const axe_source = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8')

/** The controls axe-core finds without an accessible name (button, field, select, link, toggle). */
export async function unnamed_controls(page: Page, selector: string): Promise<string[]> {
  // Evaluated over DevTools, so the page's own script policy does not stand in the way.
  await page.evaluate(axe_source)
  return page.evaluate(async (within) => {
    const axe = (window as unknown as { axe: { run: (c: unknown, o: unknown) => Promise<{ violations: Array<{ id: string; nodes: Array<{ html: string }> }> }> } }).axe
    const rules = ['button-name', 'input-button-name', 'label', 'select-name', 'link-name', 'aria-input-field-name', 'aria-toggle-field-name', 'aria-command-name']
    const result = await axe.run(within, { runOnly: { type: 'rule', values: rules } })
    return result.violations.flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.html}`))
  }, selector)
}
