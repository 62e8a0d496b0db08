// A signed-in page in chromium over the fake native side, opened on one view of the shell.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import type { Browser, Page } from 'playwright-core'
import { type CommandTable, type FrameworkConfig, type FrameworkState, fake_native_init_script, framework_fakes } from '../fake-native'
import { read_page_settings } from '../../build-settings'
import { screenshot_dir } from './browser'

export type Lang = 'zh' | 'en'
export type Scheme = 'light' | 'dark'

const dictionaries = Object.fromEntries(
  (['zh', 'en'] as const).map((lang) => [lang, JSON.parse(readFileSync(new URL(`../../src/locales/${lang}.json`, import.meta.url), 'utf8'))]),
) as Record<Lang, Record<string, unknown>>

/** The dictionary text of `key` with its placeholders filled from `values`. */
export function tx(lang: Lang, key: string, values: Record<string, string | number> = {}): string {
  const value = key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)?.[part], dictionaries[lang])
  if (typeof value !== 'string') throw new Error(`no text ${key}`)
  return value.replace(/\{\{(\w+)\}\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole))
}

// The page reads `document.visibilityState` through this, so a test can hide the always-visible headless window.
const visibility_switch = `(() => {
  let state = 'visible'
  Object.defineProperty(Document.prototype, 'visibilityState', { configurable: true, get: () => state })
  Object.defineProperty(Document.prototype, 'hidden', { configurable: true, get: () => state !== 'visible' })
  window.__setVisibility = (next) => { state = next; document.dispatchEvent(new Event('visibilitychange')) }
})();`

export interface SignedIn {
  page: Page
  lang: Lang
  errors: string[]
  calls: (cmd?: string) => Promise<Array<{ cmd: string; args: Record<string, unknown> }>>
  set: (cmd: string, entry: unknown) => Promise<void>
  emit: (event: string, payload: unknown) => Promise<void>
  listeners: (event: string) => Promise<number>
  framework: () => Promise<FrameworkState>
  visibility: (state: 'visible' | 'hidden') => Promise<void>
  shot: (name: string) => Promise<void>
  close: () => Promise<void>
}

export interface OpenOptions {
  lang?: Lang
  scheme?: Scheme
  commands?: CommandTable
  framework?: FrameworkConfig
  /** Installs the page clock before the page runs. */
  clock?: boolean
  hidden?: boolean
  viewport?: { width: number; height: number }
}

export const nav_label: Record<'history' | 'activity', string> = { history: 'shell.nav.history', activity: 'shell.nav.activity' }

export async function open_signed_in(browser: Browser, url: string, view: 'history' | 'activity', options: OpenOptions = {}): Promise<SignedIn> {
  const lang = options.lang ?? 'zh'
  const scheme = options.scheme ?? 'light'
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 960, height: 640 },
    locale: lang === 'zh' ? 'zh-CN' : 'en-US',
    timezoneId: 'Asia/Shanghai',
    colorScheme: scheme,
  })
  // The shell opens on the Overview, whose What's new reads the changelog from the download server: answer it
  // (no releases) so nothing leaves loopback and no failed load shows up among the page's errors.
  await context.route(read_page_settings().changelog_url, (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' }, body: '[]' }),
  )
  const page = await context.newPage()
  const errors: string[] = []
  page.on('pageerror', (e) => errors.push(e.message))
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()))
  if (options.clock) await page.clock.install({ time: new Date('2026-03-01T10:00:00+08:00') })
  await page.addInitScript({ content: `localStorage.setItem('quarn_lang', ${JSON.stringify(lang)});` })
  await page.addInitScript({ content: visibility_switch })
  if (options.hidden) await page.addInitScript({ content: `window.__setVisibility('hidden')` })
  const commands: CommandTable = {
    get_logged_in_user: { reply: 'login-status-result', data: 'ada@example.com' },
    activity_log: { result: [] },
    ...options.commands,
  }
  await page.addInitScript({ content: fake_native_init_script(commands, {}, [{ extension: framework_fakes, config: options.framework ?? {} }]) })
  await page.goto(`${url}/`, { waitUntil: 'load' })
  await page.getByRole('button', { name: tx(lang, nav_label[view]), exact: true }).click()

  type Win = { __fakeNative: { calls: Array<{ cmd: string; args: Record<string, unknown> }>; extras: Record<string, unknown> } }
  return {
    page,
    lang,
    errors,
    calls: (cmd) => page.evaluate((c) => (window as unknown as Win).__fakeNative.calls.filter((x) => !c || x.cmd === c), cmd),
    set: (cmd, entry) =>
      page.evaluate(([c, e]) => (window as unknown as { __fakeNative: { set: (c: string, e: unknown) => void } }).__fakeNative.set(c as string, e), [cmd, entry] as const),
    emit: (event, payload) =>
      page.evaluate(([e, p]) => (window as unknown as { __fakeNative: { emit: (e: string, p: unknown) => void } }).__fakeNative.emit(e as string, p), [event, payload] as const),
    listeners: (event) => page.evaluate((e) => (window as unknown as { __fakeNative: { listenerCount: (e: string) => number } }).__fakeNative.listenerCount(e), event),
    framework: () => page.evaluate(() => (window as unknown as Win).__fakeNative.extras.framework as FrameworkState),
    visibility: (state) => page.evaluate((s) => (window as unknown as { __setVisibility: (s: string) => void }).__setVisibility(s), state),
    shot: async (name) => {
      await page.evaluate(() => document.fonts.ready)
      await page.screenshot({ path: join(screenshot_dir, `${view}-${name}-${lang}-${scheme}.png`) })
    },
    close: () => context.close(),
  }
}
