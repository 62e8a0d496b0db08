// The app root's update, install and relocation duties in chromium: the built page under its
// Content-Security-Policy, over the fake native side.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import type { Browser, Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { read_page_settings } from '../../build-settings'
import { type CommandTable, fake_native_init_script, type FrameworkConfig, framework_fakes } from '../fake-native'
import { launch_browser, screenshot_dir, start_built_page } from './browser'
import { type HeldAnswer, hold, hold_script, release_held } from './held-answer'

type Lang = 'zh' | 'en'
type Scheme = 'light' | 'dark'

const settings = read_page_settings()
const dictionaries = Object.fromEntries(
  (['zh', 'en'] as const).map((lang) => [lang, JSON.parse(readFileSync(new URL(`../../src/locales/${lang}.json`, import.meta.url), 'utf8'))]),
) as Record<Lang, Record<string, unknown>>

/** The dictionary text of `key` with its placeholders filled. */
function tx(lang: Lang, key: string, values: Record<string, string | number> = {}): string {
  const text = key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)?.[part], dictionaries[lang])
  if (typeof text !== 'string') throw new Error(`no text ${key}`)
  const all: Record<string, string | number> = { downloadPage: settings.download_page_url, ...values }
  return text.replace(/\{\{(\w+)\}\}/g, (_, name: string) => String(all[name]))
}

const NO_PLATFORM = 'None of the fallback platforms ["linux-x86_64-app", "linux-x86_64"] were found in the response `platforms` object'
const not_installed = { installed: false, version: null, running: false, auto_update: false }
const installed = { installed: true, version: '26.1.0', running: false, auto_update: true }

let browser: Browser
let built: Awaited<ReturnType<typeof start_built_page>>

beforeAll(async () => {
  ;[browser, built] = await Promise.all([launch_browser(), start_built_page()])
})

afterAll(async () => {
  await Promise.all([browser?.close(), built?.close()])
})

/** A signed-in app without Codex whose checks find nothing; `extra` replaces single answers. */
function app_commands(extra: CommandTable = {}): CommandTable {
  return {
    get_logged_in_user: { reply: 'login-status-result', data: 'user-1' },
    'plugin:deep-link|get_current': { result: null },
    apply_codex_config: { result: null },
    sync_prefs: { reply: 'prefs-sync-result', data: 'ok' },
    report_version: { reply: 'version-report-result', data: '{"ok":true}' },
    codex_check_update: { reply: 'codex-update-check-result', data: { installed: null, latest: null, update_available: false } },
    codex_status: { result: not_installed },
    codex_onboarding_fixture_mode: { result: null },
    codex_download_preflight: { result: { reachable: true, timed_out: false, error: null } },
    install_codex: { result: null },
    app_install_status: { result: { in_applications: true, app_path: '/Applications/Quarn.app', can_prompt: false } },
    record_client_error: { result: null },
    ...extra,
  }
}

interface Session {
  page: Page
  lang: Lang
  calls: (cmd: string) => Promise<Array<Record<string, unknown>>>
  emit: (event: string, payload: unknown) => Promise<void>
  set: (cmd: string, entry: unknown) => Promise<void>
  framework: () => Promise<{ opened: string[]; restarts: number }>
  shot: (name: string) => Promise<void>
  close: () => Promise<void>
}

async function open_app(
  commands: CommandTable,
  options: {
    lang?: Lang
    scheme?: Scheme
    framework?: FrameworkConfig
    storage?: Record<string, string>
    after?: CommandTable
    /** Commands whose answers wait from the page's start until released. */
    held?: Record<string, HeldAnswer>
    clock?: boolean
  } = {},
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
  if (options.clock) await page.clock.install()
  const errors: string[] = []
  page.on('pageerror', (e) => errors.push(e.message))
  const storage = { quarn_lang: lang, ...(options.storage ?? {}) }
  await page.addInitScript({
    content: `if (!sessionStorage.getItem('seeded')) { sessionStorage.setItem('seeded', '1'); Object.entries(${JSON.stringify(storage)}).forEach(([k, v]) => localStorage.setItem(k, v)); }`,
  })
  const framework: FrameworkConfig = { appVersion: '0.7.2035', ...options.framework }
  await page.addInitScript({ content: fake_native_init_script(commands, {}, [{ extension: framework_fakes, config: framework }]) })
  // Answers that replace the framework fakes' own.
  if (options.after) await page.addInitScript({ content: `Object.entries(${JSON.stringify(options.after)}).forEach(([c, e]) => window.__fakeNative.set(c, e));` })
  for (const [cmd, answer] of Object.entries(options.held ?? {})) await page.addInitScript({ content: hold_script(cmd, answer) })
  await page.goto(`${built.url}/`, { waitUntil: 'load' })
  type Fake = {
    __fakeNative: {
      calls: Array<{ cmd: string; args: Record<string, unknown> }>
      emit: (e: string, p: unknown) => void
      set: (c: string, e: unknown) => void
      extras: { framework: { opened: string[]; restarts: number } }
    }
  }
  return {
    page,
    lang,
    calls: (cmd) => page.evaluate((c) => (window as unknown as Fake).__fakeNative.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd),
    emit: (event, payload) => page.evaluate(([e, p]) => (window as unknown as Fake).__fakeNative.emit(e as string, p), [event, payload] as const),
    set: (cmd, entry) => page.evaluate(([c, e]) => (window as unknown as Fake).__fakeNative.set(c as string, e), [cmd, entry] as const),
    framework: () => page.evaluate(() => (window as unknown as Fake).__fakeNative.extras.framework),
    shot: async (name) => {
      await page.evaluate(() => document.fonts.ready)
      await page.screenshot({ path: join(screenshot_dir, `app-duties-${name}-${lang}-${scheme}.png`) })
    },
    close: async () => {
      expect(errors).toEqual([])
      await context.close()
    },
  }
}

const signed_out: CommandTable = {
  get_logged_in_user: { reply: 'login-status-result', data: null },
  'plugin:opener|open_url': { result: null },
}

describe('forced update', () => {
  it('stops a too-old app over the install dialog and the banner, and Escape does not close it', async () => {
    const s = await open_app(app_commands({ report_version: { reply: 'version-report-result', data: '{"forceUpdate":true,"minVersion":"0.9.0"}' } }), {
      framework: { update: { version: '0.9.1' } },
    })
    const modal = s.page.getByTestId('force-update-modal')
    await modal.waitFor()
    expect(await modal.innerText()).toContain(tx('zh', 'update.forceBody', { current: '0.7.2035', min: '0.9.0' }))
    await s.page.getByTestId('logged-in-shell').waitFor()
    await s.page.keyboard.press('Escape')
    expect(await modal.isVisible()).toBe(true)
    expect(await s.page.getByTestId('codex-onboarding-modal').count()).toBe(0)
    expect(await s.page.getByTestId('update-banner').count()).toBe(0)
    expect(await s.page.getByRole('dialog').getAttribute('aria-modal')).toBe('true')
    await s.shot('forced')
    await s.page.getByRole('button', { name: tx('zh', 'update.forceDownload') }).click()
    await expect.poll(async () => (await s.framework()).opened).toEqual([settings.download_page_url])
    await s.close()
  })

  it('shows "?" when the platform reports no version, and nothing when the minimum is empty', async () => {
    const unknown = await open_app(
      app_commands({
        report_version: { reply: 'version-report-result', data: '{"forceUpdate":true,"minVersion":"0.9.0"}' },
      }),
      { lang: 'en', after: { 'plugin:app|version': { error: 'no version' } } },
    )
    await unknown.page.getByTestId('force-update-modal').waitFor()
    expect(await unknown.page.getByTestId('force-update-modal').innerText()).toContain('Your version v? is too old (requires ≥ v0.9.0)')
    await unknown.close()

    const empty = await open_app(app_commands(), {
      held: { report_version: { reply: 'version-report-result', data: '{"forceUpdate":true,"minVersion":""}' } },
    })
    await empty.page.getByTestId('codex-onboarding-modal').waitFor()
    await release_held(empty, 'report_version')
    expect(await empty.calls('report_version')).toHaveLength(1)
    expect(await empty.page.getByTestId('force-update-modal').count()).toBe(0)
    await empty.close()
  })
})

describe('app update check', () => {
  it('is silent about a missing platform package at start and names it when asked by hand', async () => {
    const s = await open_app(signed_out, { framework: { checkError: NO_PLATFORM } })
    const footer = s.page.getByTestId('login-footer')
    await footer.waitFor()
    await expect.poll(async () => (await s.calls('plugin:updater|check')).length).toBe(1)
    // The silent path's own line shows the check's answer was handled before its absence is looked for.
    await expect.poll(() => s.page.getByTestId('login-diagnostics').innerText()).toContain('update: no updater artifact published for this platform yet')
    expect(await s.page.getByTestId('footer-update-status').count()).toBe(0)
    expect(await s.page.getByTestId('footer-last-check').innerText()).toBe(tx('zh', 'update.lastCheckedNever'))
    await s.page.getByTestId('footer-check-update').click()
    await expect.poll(() => s.page.getByTestId('footer-update-status').innerText()).toBe(tx('zh', 'update.platformUnavailable'))
    expect(await s.page.getByTestId('footer-last-check').innerText()).toBe(tx('zh', 'update.lastChecked', { rel: tx('zh', 'update.agoJustNow') }))
    expect(await s.page.getByTestId('login-diagnostics').innerText()).toContain('update: no updater artifact published for this platform yet (None of the fallback platforms')
    await s.shot('platform-unavailable')
    await s.close()
  })

  it('shows any other failure already after the silent check', async () => {
    const s = await open_app(signed_out, { lang: 'en', framework: { checkError: 'error sending request for url' } })
    await expect.poll(() => s.page.getByTestId('footer-update-status').innerText()).toBe('Update failed: error sending request for url')
    expect(await s.page.getByTestId('login-diagnostics').innerText()).toContain('update check failed: error sending request for url')
    await s.close()
  })

  it('offers a found update in the banner, downloads it with progress, installs and relaunches', async () => {
    const s = await open_app(app_commands({ codex_status: { result: installed } }), {
      framework: {
        update: { version: '0.8.0' },
        progress: [
          { event: 'Started', data: { contentLength: 200 } },
          { event: 'Progress', data: { chunkLength: 100 } },
          { event: 'Progress', data: { chunkLength: 100 } },
          { event: 'Finished' },
        ],
        stepMs: 150,
      },
    })
    const banner = s.page.getByTestId('update-banner')
    await banner.waitFor()
    expect(await banner.innerText()).toContain(tx('zh', 'update.availableBanner', { version: '0.8.0' }))
    await s.page.getByTestId('logged-in-shell').waitFor()
    await s.shot('banner')
    await s.page.getByTestId('update-banner-install').click()
    await expect.poll(() => banner.innerText()).toContain(tx('zh', 'update.downloading', { pct: 50 }))
    await expect.poll(async () => (await s.framework()).restarts).toBe(1)
    expect(await banner.innerText()).toContain(tx('zh', 'update.installing'))
    expect(await s.page.evaluate(() => localStorage.getItem('quarn.updateLastChecked'))).toMatch(/^\d+$/)
    await s.page.getByTestId('update-banner-dismiss').click()
    expect(await banner.count()).toBe(0)
    await s.close()
  })

  it('checks by hand when the tray asks', async () => {
    const s = await open_app(signed_out, { lang: 'en', framework: { update: null } })
    await s.page.getByTestId('login-footer').waitFor()
    await expect.poll(async () => (await s.calls('plugin:updater|check')).length).toBe(1)
    await s.emit('tray-check-update', null)
    await expect.poll(() => s.page.getByTestId('footer-update-status').innerText()).toBe('Already up to date')
    await s.close()
  })
})

describe('Codex install dialog', () => {
  it('reads the time-out of the preflight, offers the install page, and starts no download', async () => {
    const s = await open_app(app_commands({ codex_download_preflight: { result: { reachable: false, timed_out: true, error: 'timeout' } } }))
    const modal = s.page.getByTestId('codex-onboarding-modal')
    await modal.waitFor()
    await s.shot('install-idle')
    await s.page.getByTestId('codex-onboarding-mac-install').click()
    await s.page.getByTestId('codex-onboarding-manual-install').waitFor()
    expect(await s.page.getByTestId('codex-onboarding-error').innerText()).toBe(tx('zh', 'software.codexOnboarding.preflightTimeout'))
    expect(await s.page.getByTestId('codex-onboarding-mac-install').innerText()).toBe(tx('zh', 'software.codexOnboarding.retryDmg'))
    expect(await modal.innerText()).toContain(tx('zh', 'software.codexOnboarding.manualInstall'))
    expect(await s.calls('install_codex')).toEqual([])
    await s.shot('install-manual')
    await s.page.getByTestId('codex-onboarding-manual-install').click()
    await expect.poll(async () => (await s.framework()).opened).toEqual([settings.codex_install_page_url])

    // A retry that reaches the download leaves the manual way.
    await s.set('codex_download_preflight', { result: { reachable: true, timed_out: false, error: null } })
    await s.page.getByTestId('codex-onboarding-mac-install').click()
    await expect.poll(async () => (await s.calls('install_codex')).length).toBe(1)
    expect(await s.page.getByTestId('codex-onboarding-manual-install').count()).toBe(0)
    // Outside a fixture mode the mode is asked once and nothing else of the fixture is sent.
    expect(await s.calls('codex_onboarding_fixture_mode')).toHaveLength(1)
    expect(await s.calls('codex_onboarding_claim_flow')).toEqual([])
    expect(await s.calls('codex_onboarding_record')).toEqual([])
    await s.close()
  })

  it('runs once when install is clicked twice quickly', async () => {
    const s = await open_app(app_commands(), { lang: 'en' })
    const release = await hold(s, 'codex_download_preflight', { result: { reachable: true, timed_out: false, error: null } })
    const install = s.page.getByTestId('codex-onboarding-mac-install')
    await install.waitFor()
    await install.evaluate((button: HTMLElement) => {
      button.click()
      button.click()
    })
    await expect.poll(() => install.innerText()).toBe(tx('en', 'software.codexOnboarding.checking'))
    expect(await install.isDisabled()).toBe(true)
    await s.shot('install-checking')
    await release()
    await expect.poll(async () => (await s.calls('install_codex')).length).toBe(1)
    expect(await s.calls('codex_download_preflight')).toHaveLength(1)
    await s.close()
  })

  it('follows the progress events: percentage, opening, then complete ends the run', async () => {
    const s = await open_app(app_commands())
    const install = s.page.getByTestId('codex-onboarding-mac-install')
    await install.click()
    await expect.poll(async () => (await s.calls('install_codex')).length).toBe(1)
    const percent = s.page.getByTestId('codex-onboarding-percent')
    expect(await percent.innerText()).toBe('…')
    await s.emit('codex-install-progress', { stage: 'downloading', downloaded: 52_428_800, total: 104_857_600, path: null, error: null })
    await expect.poll(() => percent.innerText()).toBe('50%')
    await s.shot('install-downloading')
    await s.emit('codex-install-progress', { stage: 'opening', downloaded: 104_857_600, total: 104_857_600, path: '/tmp/Codex.zip', error: null })
    await s.page.getByText(tx('zh', 'software.codexOnboarding.opening')).waitFor()
    expect(await install.isDisabled()).toBe(true)
    // Still in flight: the sidebar's install button starts nothing.
    await s.page.getByTestId('sidebar-install-codex').evaluate((button: HTMLElement) => button.click())
    expect(await s.calls('codex_download_preflight')).toHaveLength(1)
    await s.emit('codex-install-progress', { stage: 'complete', downloaded: 104_857_600, total: 104_857_600, path: '/tmp/Codex.zip', error: null })
    await s.page.getByText(tx('zh', 'software.codexOnboarding.dmgOpened')).waitFor()
    await s.shot('install-complete')
    expect(await install.innerText()).toBe(tx('zh', 'software.codexOnboarding.downloadDmg'))
    await install.click()
    await expect.poll(async () => (await s.calls('install_codex')).length).toBe(2)
    await s.close()
  })

  it('shows a refused install and a native failure as they come, and hides when Codex reports installed', async () => {
    const s = await open_app(app_commands({ install_codex: { error: 'another install is running' } }), { lang: 'en' })
    await s.page.getByTestId('codex-onboarding-mac-install').click()
    await expect.poll(() => s.page.getByTestId('codex-onboarding-error').innerText()).toBe('another install is running')
    await s.page.getByTestId('codex-onboarding-manual-install').waitFor()
    await s.set('install_codex', { result: null })
    await s.page.getByTestId('codex-onboarding-mac-install').click()
    await s.emit('codex-install-progress', { stage: 'failed', downloaded: 10, total: null, path: null, error: '' })
    await expect.poll(() => s.page.getByTestId('codex-onboarding-error').innerText()).toBe(tx('en', 'software.codexOnboarding.failed'))
    await s.shot('install-failed')
    await s.page.getByTestId('codex-onboarding-mac-install').click()
    await s.emit('codex-install-progress', { stage: 'downloading', downloaded: 1, total: 100, path: null, error: null })
    await s.emit('codex-status', installed)
    await expect.poll(() => s.page.getByTestId('codex-onboarding-modal').count()).toBe(0)
    await s.close()
  })

  it('stays away after "Install later" until the sidebar starts the next run', async () => {
    const s = await open_app(app_commands({ codex_download_preflight: { result: { reachable: true, timed_out: false, error: null }, delayMs: 400 } }))
    await s.page.getByTestId('codex-onboarding-modal').waitFor()
    await s.page.getByRole('button', { name: tx('zh', 'software.codexOnboarding.cancel') }).click()
    expect(await s.page.getByTestId('codex-onboarding-modal').count()).toBe(0)
    await s.page.getByTestId('sidebar-install-codex').click()
    await s.page.getByTestId('codex-onboarding-modal').waitFor()
    await s.page.getByText(tx('zh', 'software.codexOnboarding.checking')).first().waitFor()
    await expect.poll(async () => (await s.calls('install_codex')).length).toBe(1)
    await s.close()
  })
})

describe('onboarding fixture hooks', () => {
  it('clicks install once in a fixture mode and confirms the manual fallback rendered', async () => {
    const s = await open_app(
      app_commands({
        codex_onboarding_fixture_mode: { result: 'fallback' },
        codex_onboarding_claim_flow: { result: true },
        codex_onboarding_record: { result: null },
        codex_download_preflight: { result: { reachable: false, timed_out: false, error: 'unavailable' } },
      }),
    )
    await expect.poll(async () => (await s.calls('codex_onboarding_record')).map((a) => a.event)).toEqual(['manual-fallback-presented'])
    const [record] = await s.calls('codex_onboarding_record')
    expect(Number.isInteger(record.elapsedMs) && (record.elapsedMs as number) >= 0).toBe(true)
    expect(await s.calls('codex_download_preflight')).toHaveLength(1)
    expect(await s.page.evaluate(() => window.__quarnCodexOnboardingAutoClickStarted)).toBe(true)
    expect(await s.page.getByTestId('codex-onboarding-error').innerText()).toBe(tx('zh', 'software.codexOnboarding.preflightUnavailable'))
    expect(await s.calls('codex_onboarding_fixture_mode')).toHaveLength(1)
    await s.close()
  })

  it('stops a run the native side does not grant', async () => {
    const s = await open_app(
      app_commands({ codex_onboarding_fixture_mode: { result: 'reachable' }, codex_onboarding_claim_flow: { result: false } }),
      { lang: 'en' },
    )
    await expect.poll(async () => (await s.calls('codex_onboarding_claim_flow')).length).toBe(1)
    const install = s.page.getByTestId('codex-onboarding-mac-install')
    await expect.poll(() => install.innerText()).toBe(tx('en', 'software.codexOnboarding.downloadDmg'))
    expect(await s.calls('codex_download_preflight')).toEqual([])
    await s.close()
  })

  it('records that no dialog shows when Codex is installed', async () => {
    const s = await open_app(
      app_commands({ codex_status: { result: installed }, codex_onboarding_fixture_mode: { result: 'installed' }, codex_onboarding_record: { result: null } }),
    )
    await expect.poll(async () => (await s.calls('codex_onboarding_record')).map((a) => a.event)).toEqual(['negative-control-no-modal'])
    expect(await s.calls('codex_onboarding_claim_flow')).toEqual([])
    await s.close()
  })
})

describe('Codex update from the sign-in footer', () => {
  const offer = { installed: '26.1.0', latest: '26.2.0', update_available: true }

  it('shows a failed update in the message dialog and keeps the offer', async () => {
    const s = await open_app({ ...signed_out, codex_check_update: { reply: 'codex-update-check-result', data: offer }, codex_update: { error: '调用 brew 失败（确认 Codex 经 Homebrew cask 安装）: not found' } })
    // The root knows the Codex status only from its event before a sign-in.
    await s.page.getByTestId('login-footer').waitFor()
    await s.emit('codex-status', installed)
    const button = s.page.getByTestId('codex-one-click-update')
    await button.click()
    const dialog = s.page.getByTestId('message-dialog')
    await dialog.waitFor()
    expect(await dialog.innerText()).toContain(tx('zh', 'update.failed', { msg: '调用 brew 失败（确认 Codex 经 Homebrew cask 安装）: not found' }))
    expect(await button.innerText()).toBe(tx('zh', 'footer.updating'))
    await s.shot('codex-update-failed')
    await s.page.getByTestId('message-dialog-ok').click()
    await expect.poll(() => button.innerText()).toBe(tx('zh', 'footer.oneClickUpdate'))
    expect(await s.page.getByTestId('login-footer-codex').innerText()).toContain(tx('zh', 'footer.newVersion', { version: '26.2.0' }))
    await s.close()
  })

  it('asks again every minute and keeps the last answer when a check fails', async () => {
    const s = await open_app({ ...signed_out, codex_check_update: { reply: 'codex-update-check-result', data: offer } }, { clock: true })
    await s.page.getByTestId('login-footer').waitFor()
    await s.emit('codex-status', installed)
    await s.page.getByTestId('codex-one-click-update').waitFor()
    const before = (await s.calls('codex_check_update')).length
    await s.set('codex_check_update', { reply: 'codex-update-check-result', ok: false, error: 'brew missing' })
    await s.page.clock.runFor(60_000)
    await expect.poll(async () => (await s.calls('codex_check_update')).length).toBe(before + 1)
    expect(await s.page.getByTestId('codex-one-click-update').count()).toBe(1)
    await s.set('codex_check_update', { reply: 'codex-update-check-result', data: { installed: '26.2.0', latest: '26.2.0', update_available: false } })
    await s.page.clock.runFor(60_000)
    await expect.poll(() => s.page.getByTestId('codex-one-click-update').count()).toBe(0)
    await s.close()
  })

  it('updates, logs the answer and checks again', async () => {
    const s = await open_app({ ...signed_out, codex_check_update: { reply: 'codex-update-check-result', data: offer }, codex_update: { result: 'Codex 已升级到 26.2.0' } }, { lang: 'en' })
    await s.page.getByTestId('login-footer').waitFor()
    await s.emit('codex-status', installed)
    await s.page.getByTestId('codex-one-click-update').waitFor()
    await s.set('codex_check_update', { reply: 'codex-update-check-result', data: { installed: '26.2.0', latest: '26.2.0', update_available: false } })
    await s.page.getByTestId('codex-one-click-update').click()
    await expect.poll(() => s.page.getByTestId('codex-one-click-update').count()).toBe(0)
    expect(await s.page.getByTestId('login-diagnostics').innerText()).toContain('update: Codex 已升级到 26.2.0')
    expect(await s.page.getByTestId('login-footer-codex').innerText()).toBe('Codex 26.1.0 not running · auto-update on')
    await s.close()
  })
})

describe('relocation prompt', () => {
  it('"Not now" is kept across screens and reloads', async () => {
    const s = await open_app({ ...signed_out, app_install_status: { result: { in_applications: false, app_path: '/tmp/Quarn.app', can_prompt: true } } })
    const prompt = s.page.getByTestId('relocate-prompt')
    await prompt.waitFor()
    await s.shot('relocate')
    await s.page.getByTestId('relocate-dismiss').click()
    expect(await prompt.count()).toBe(0)
    expect(await s.page.evaluate(() => localStorage.getItem('quarn_relocate_dismissed'))).toBe('1')
    await s.page.reload({ waitUntil: 'load' })
    await s.page.getByTestId('login-footer').waitFor()
    expect(await s.calls('app_install_status')).toEqual([])
    expect(await prompt.count()).toBe(0)
    await s.close()
  })

  it('shows why a move failed and lets both buttons work again', async () => {
    const s = await open_app(
      {
        ...signed_out,
        app_install_status: { result: { in_applications: false, app_path: '/tmp/Quarn.app', can_prompt: true } },
      },
      { lang: 'en' },
    )
    const release = await hold(s, 'move_to_applications', { error: 'cannot copy into /Applications: permission denied' })
    await s.page.getByTestId('relocate-move').click()
    await expect.poll(() => s.page.getByTestId('relocate-move').innerText()).toBe('Moving…')
    expect(await s.page.getByTestId('relocate-dismiss').isDisabled()).toBe(true)
    await release()
    await expect.poll(() => s.page.getByTestId('relocate-error').innerText()).toBe('cannot copy into /Applications: permission denied')
    expect(await s.page.getByTestId('relocate-move').isEnabled()).toBe(true)
    expect(await s.page.getByTestId('relocate-dismiss').isEnabled()).toBe(true)
    await s.close()
  })

  it('does not show from the Applications folder', async () => {
    const s = await open_app(app_commands(), {
      held: { app_install_status: { result: { in_applications: true, app_path: '/Applications/Quarn.app', can_prompt: false } } },
    })
    await s.page.getByTestId('logged-in-shell').waitFor()
    await release_held(s, 'app_install_status')
    expect(await s.page.getByTestId('relocate-prompt').count()).toBe(0)
    await s.close()
  })
})

describe.each([
  ['zh', 'light'],
  ['zh', 'dark'],
  ['en', 'light'],
  ['en', 'dark'],
] as const)('screens in %s, %s', (lang, scheme) => {
  it('banner, forced update, install and relocation dialogs', async () => {
    const s = await open_app(
      app_commands({
        app_install_status: { result: { in_applications: false, app_path: '/tmp/Quarn.app', can_prompt: true } },
        codex_download_preflight: { result: { reachable: false, timed_out: false, error: 'unavailable' } },
      }),
      { lang, scheme, framework: { update: { version: '0.8.0' } } },
    )
    await s.page.getByTestId('relocate-prompt').waitFor()
    await s.page.getByTestId('update-banner').waitFor()
    await s.shot('dialog-relocate')
    await s.page.getByTestId('relocate-dismiss').click()
    await s.page.getByTestId('codex-onboarding-mac-install').click()
    await s.page.getByTestId('codex-onboarding-manual-install').waitFor()
    await s.shot('dialog-install')
    await s.page.getByRole('button', { name: tx(lang, 'software.codexOnboarding.cancel') }).click()
    await s.shot('banner-shell')
    await s.close()

    const forced = await open_app(app_commands({ report_version: { reply: 'version-report-result', data: '{"forceUpdate":true,"minVersion":"0.9.0"}' } }), {
      lang,
      scheme,
      framework: { update: { version: '0.9.1' } },
    })
    await forced.page.getByTestId('force-update-modal').waitFor()
    await forced.page.getByTestId('force-update-action').click()
    await expect.poll(async () => (await forced.framework()).restarts).toBe(1)
    await forced.shot('dialog-forced')
    await forced.close()
  })
})
