// Software settings and Preference in chromium: the built page under its CSP over the fake native side.
import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { join } from 'node:path'
import type { Browser, Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { type CommandTable, fake_native_init_script, type FrameworkConfig, framework_fakes } from '../fake-native'
import { launch_browser, screenshot_dir, start_built_page } from './browser'

const ADMIN = 'https://admin.quarn.example'
type Lang = 'zh' | 'en'
type Scheme = 'light' | 'dark'

const dictionaries = Object.fromEntries(
  (['zh', 'en'] as const).map((lang) => [lang, JSON.parse(readFileSync(new URL(`../../src/locales/${lang}.json`, import.meta.url), 'utf8'))]),
) as Record<Lang, Record<string, unknown>>

/** The dictionary text of `key` with its placeholders filled. */
function tx(lang: Lang, key: string, values: Record<string, string | number> = {}): string {
  const value = key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)?.[part], dictionaries[lang])
  if (typeof value !== 'string') throw new Error(`no text ${key}`)
  return value.replace(/\{\{(\w+)\}\}/g, (_, name: string) => String(values[name] ?? `{{${name}}}`))
}

const axe_source = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8')

let browser: Browser
let built: Awaited<ReturnType<typeof start_built_page>>

beforeAll(async () => {
  ;[browser, built] = await Promise.all([launch_browser(), start_built_page()])
})

afterAll(async () => {
  await Promise.all([browser?.close(), built?.close()])
})

const mirror_update = {
  installed: '26.1.0',
  latest: '26.2.0',
  update_available: true,
  download_url: 'https://dl.quarn.example/codex/Codex-26.2.0.dmg',
}

/** A signed-in app with Codex installed and every settings read answering. */
function signed_in(extra: CommandTable = {}): CommandTable {
  return {
    get_logged_in_user: { reply: 'login-status-result', data: 'user-1' },
    'plugin:deep-link|get_current': { result: null },
    device_identity: { result: { device_id: 'dev-1', device_name: 'Ada’s laptop' } },
    keychain_get: { result: 'ws-team' },
    keychain_set: { result: null },
    keychain_delete: { result: null },
    list_workspaces: {
      reply: 'list-workspaces-result',
      data: { workspaces: [{ id: 'ws-team', name: 'Acme Team', type: 'team', role: 'owner', is_active: true }], active_workspace_id: 'ws-team' },
    },
    me_profile: { reply: 'me-profile-result', data: JSON.stringify({ email: 'ada@example.com', workspace: { id: 'ws-team', name: 'Acme Team', kind: 'team' } }) },
    sync_prefs: { reply: 'prefs-sync-result', data: 'ok' },
    apply_codex_config: { result: null },
    codex_status: { result: { installed: true, version: '26.1.0', running: false, auto_update: true } },
    get_chatgpt_login: { result: false },
    chatgpt_policy: { reply: 'chatgpt-policy-result', data: { allowed: true } },
    handoff_visible: { result: false },
    get_agents_md: { result: null },
    get_codex_workdir: { result: '~/Documents/Codex' },
    codex_mirror_update_check: { result: mirror_update },
    codex_running: { result: false },
    autolaunch_is_enabled: { result: true },
    ...extra,
  }
}

interface Session {
  page: Page
  lang: Lang
  calls: (cmd: string) => Promise<Array<Record<string, unknown>>>
  set: (cmd: string, entry: unknown) => Promise<void>
  emit: (event: string, payload: unknown) => Promise<void>
  framework: () => Promise<{ opened: string[]; restarts: number }>
  shot: (name: string) => Promise<void>
  close: () => Promise<void>
}

interface OpenOptions {
  lang?: Lang
  scheme?: Scheme
  /** The browser's own language; the stored choice is `lang` unless `storage` says otherwise. */
  locale?: string
  storage?: Record<string, string>
  framework?: FrameworkConfig
  clock?: boolean
}

async function open_shell(commands: CommandTable, options: OpenOptions = {}): Promise<Session> {
  const lang = options.lang ?? 'zh'
  const scheme = options.scheme ?? 'light'
  const context = await browser.newContext({
    viewport: { width: 1024, height: 720 },
    colorScheme: scheme,
    locale: options.locale ?? (lang === 'zh' ? 'zh-CN' : 'en-US'),
    timezoneId: 'Asia/Shanghai',
  })
  const page = await context.newPage()
  if (options.clock) await page.clock.install()
  const storage = options.storage ?? { quarn_lang: lang }
  await page.addInitScript({ content: `Object.entries(${JSON.stringify(storage)}).forEach(([k, v]) => localStorage.setItem(k, v));` })
  await page.addInitScript({
    content: fake_native_init_script(commands, {}, [{ extension: framework_fakes, config: { appVersion: '0.7.2035', ...options.framework } }]),
  })
  await page.goto(`${built.url}/`, { waitUntil: 'load' })
  await page.getByTestId('logged-in-shell').waitFor()
  const fake = `(window).__fakeNative`
  return {
    page,
    lang,
    calls: (cmd) =>
      page.evaluate(
        (c) =>
          (window as unknown as { __fakeNative: { calls: Array<{ cmd: string; args: Record<string, unknown> }> } }).__fakeNative.calls
            .filter((x) => x.cmd === c)
            .map((x) => x.args),
        cmd,
      ),
    set: (cmd, entry) =>
      page.evaluate(([c, e]) => (window as unknown as { __fakeNative: { set: (c: string, e: unknown) => void } }).__fakeNative.set(c as string, e), [
        cmd,
        entry,
      ] as const),
    emit: (event, payload) =>
      page.evaluate(([e, p]) => (window as unknown as { __fakeNative: { emit: (e: string, p: unknown) => void } }).__fakeNative.emit(e as string, p), [
        event,
        payload,
      ] as const),
    framework: () => page.evaluate(`({ opened: ${fake}.extras.framework.opened, restarts: ${fake}.extras.framework.restarts })`),
    shot: async (name) => {
      await page.evaluate(() => document.fonts.ready)
      // Colour transitions (a theme switch, a pressed button) settle first; endless animations are left alone.
      await page.evaluate(() => Promise.allSettled(document.getAnimations().filter((a) => a instanceof CSSTransition).map((a) => a.finished)))
      await page.screenshot({ path: join(screenshot_dir, `settings-${name}-${lang}-${scheme}.png`) })
    },
    close: () => context.close(),
  }
}

async function open_software(s: Session) {
  await s.page.getByRole('button', { name: tx(s.lang, 'shell.nav.software') }).click()
  await s.page.getByTestId('software-view').waitFor()
}

async function open_preference(s: Session) {
  await s.page.getByTestId('account-footer').click()
  await s.page.getByTestId('open-preferences').click()
  await s.page.getByTestId('preference-view').waitFor()
}

// Contrast depends on the theme's colour tokens, not on these views; the screenshots are looked at for it.
const theme_rules = new Set(['color-contrast'])

/** axe-core's serious and critical findings (unnamed controls among them), apart from the theme's colours. */
async function accessibility_problems(page: Page): Promise<string[]> {
  await page.evaluate(axe_source)
  const result = (await page.evaluate(`axe.run(document, { resultTypes: ['violations'] })`)) as {
    violations: Array<{ id: string; impact: string; nodes: Array<{ target: string[] }> }>
  }
  return result.violations
    .filter((v) => (v.impact === 'serious' || v.impact === 'critical') && !theme_rules.has(v.id))
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)
}

const text_of = (s: Session, id: string) => s.page.getByTestId(id).innerText()

describe.each([
  ['zh', 'light'],
  ['zh', 'dark'],
  ['en', 'light'],
  ['en', 'dark'],
] as const)('both views (%s, %s)', (lang, scheme) => {
  it('draw every section with named controls', async () => {
    const s = await open_shell(signed_in({ handoff_visible: { result: true } }), { lang, scheme })
    await open_software(s)
    await s.page.getByTestId('shell-codex-mirror-download').waitFor()
    expect(await text_of(s, 'codex-mirror-line')).toBe(tx(lang, 'codexMirror.installedLatest', { installed: '26.1.0', latest: '26.2.0' }))
    await s.page.getByTestId('handoff-active').waitFor()
    expect(await accessibility_problems(s.page)).toEqual([])
    await s.shot('software')
    await open_preference(s)
    for (const group of ['general', 'appearance', 'network', 'privacy', 'updates', 'about']) {
      await s.page.getByTestId(`pref-group-${group}`).click()
      await s.page.getByTestId(`pref-panel-${group}`).waitFor()
      if (group === 'general') await s.page.getByTestId('pref-autostart').waitFor()
      expect(await accessibility_problems(s.page)).toEqual([])
      if (group === 'general' || group === 'about' || lang === 'zh') await s.shot(`preference-${group}`)
    }
    await s.close()
  })
})

describe('Software settings', () => {
  it('offers the download only for an https address from the admin server, and opens it', async () => {
    const s = await open_shell(signed_in())
    await open_software(s)
    const download = s.page.getByTestId('shell-codex-mirror-download')
    await download.waitFor()
    expect(await download.getAttribute('data-variant')).toBe('brand')
    expect(await s.page.getByTestId('shell-codex-mirror-check').getAttribute('data-variant')).toBe('outline')
    await download.click()
    await expect.poll(async () => (await s.framework()).opened).toEqual([mirror_update.download_url])

    await s.set('codex_mirror_update_check', { result: { ...mirror_update, download_url: 'http://dl.quarn.example/codex.dmg' } })
    await s.page.getByTestId('shell-codex-mirror-check').click()
    await expect.poll(() => s.page.getByTestId('shell-codex-mirror-download').count()).toBe(0)
    expect(await s.page.getByTestId('shell-codex-mirror-check').getAttribute('data-variant')).toBe('brand')

    await s.set('codex_mirror_update_check', { error: 'admin server unreachable' })
    await s.page.getByTestId('shell-codex-mirror-check').click()
    await expect.poll(() => text_of(s, 'codex-mirror-line')).toBe(tx('zh', 'codexMirror.unknown'))
    await s.shot('mirror-unknown')
    await s.close()
  })

  it('shows the onboarding card while Codex is missing, with the download offered without an update flag', async () => {
    const s = await open_shell(
      signed_in({
        codex_status: { result: { installed: false, version: null, running: false, auto_update: false } },
        codex_mirror_update_check: { result: { ...mirror_update, installed: null, update_available: false } },
        redetect_codex: { error: 'detector crashed' },
      }),
    )
    // The app's own install prompt comes first; put it off.
    await s.page.getByTestId('codex-onboarding-modal').waitFor()
    await s.page.keyboard.press('Escape')
    await s.page.getByTestId('codex-onboarding-modal').waitFor({ state: 'detached' })
    await open_software(s)
    await s.page.getByTestId('shell-codex-onboarding').waitFor()
    expect(await s.page.getByTestId('shell-codex-install').getAttribute('data-variant')).toBe('brand')
    await s.page.getByTestId('shell-codex-mirror-download').waitFor()
    expect(await s.page.getByTestId('shell-codex-mirror-download').getAttribute('data-variant')).toBe('outline')
    expect(await text_of(s, 'codex-mirror-line')).toBe(tx('zh', 'codexMirror.notInstalled', { latest: '26.2.0' }))
    await s.page.getByTestId('shell-codex-redetect').click()
    expect(await s.page.getByTestId('shell-codex-redetect-error').innerText()).toBe('detector crashed')
    await s.shot('onboarding')

    // The install button runs the app's install operation, which opens its prompt again.
    await s.page.getByTestId('shell-codex-install').click()
    await s.page.getByTestId('codex-onboarding-modal').waitFor()
    await s.page.keyboard.press('Escape')
    await s.page.getByTestId('codex-onboarding-modal').waitFor({ state: 'detached' })

    // A successful re-detection reaches the dashboard, and the card goes.
    await s.set('redetect_codex', { result: { installed: true, version: '26.2.0', running: false, auto_update: true } })
    await s.page.getByTestId('shell-codex-redetect').click()
    await expect.poll(() => s.page.getByTestId('shell-codex-onboarding').count()).toBe(0)
    await s.close()
  })

  it('switches login mode: the restart hint one way, the managed config re-applied once the other way, and a refusal reverts with a message', async () => {
    const s = await open_shell(signed_in({ set_chatgpt_login: { result: null } }))
    await open_software(s)
    const toggle = s.page.getByTestId('shell-chatgpt-toggle')
    await expect.poll(() => toggle.innerText()).toBe(tx('zh', 'loginMode.switchToChatgpt'))
    await s.page.getByTestId('login-mode-browser-note').waitFor()
    await toggle.click()
    await s.page.getByTestId('login-mode-hint').waitFor()
    expect(await text_of(s, 'login-mode-hint')).toBe(tx('zh', 'loginMode.restartHint'))
    expect(await s.page.getByTestId('login-mode-browser-note').count()).toBe(0)
    const applied_before = (await s.calls('apply_codex_config')).length
    await s.shot('login-chatgpt')

    await toggle.click()
    await expect.poll(() => toggle.innerText()).toBe(tx('zh', 'loginMode.switchToChatgpt'))
    expect(await s.calls('set_chatgpt_login')).toEqual([{ enabled: true }, { enabled: false }])
    await expect.poll(async () => (await s.calls('apply_codex_config')).length).toBe(applied_before + 1)
    expect((await s.calls('apply_codex_config')).at(-1)).toEqual({ adminUrl: ADMIN })
    expect(await s.page.getByTestId('login-mode-hint').count()).toBe(0)

    await s.set('set_chatgpt_login', { error: '组织策略不允许使用个人 ChatGPT 订阅' })
    await toggle.click()
    const dialog = s.page.getByTestId('message-dialog')
    await dialog.waitFor()
    expect(await dialog.innerText()).toContain(tx('zh', 'loginMode.toggleFailed', { msg: '组织策略不允许使用个人 ChatGPT 订阅' }))
    await s.shot('login-refused')
    await s.page.getByTestId('message-dialog-ok').click()
    expect(await toggle.innerText()).toBe(tx('zh', 'loginMode.switchToChatgpt'))
    expect(await text_of(s, 'login-mode-current')).toContain(tx('zh', 'loginMode.currentQuarn'))
    await s.close()
  })

  it('hides the login section only for an explicit refusal, and reads the policy again after a config apply', async () => {
    const s = await open_shell(signed_in({ chatgpt_policy: { reply: 'chatgpt-policy-result', data: {} } }))
    await open_software(s)
    await s.page.getByTestId('shell-chatgpt-toggle').waitFor()
    await s.set('chatgpt_policy', { reply: 'chatgpt-policy-result', data: { allowed: false } })
    await s.set('handoff_visible', { result: true })
    await s.emit('config-applied', { ok: true, result: { base_url: 'https://gw.quarn.example/v1' } })
    await expect.poll(() => s.page.getByTestId('shell-chatgpt-toggle').count()).toBe(0)
    await s.page.getByTestId('handoff-active').waitFor()
    await s.shot('policy-forbids')
    await s.close()
  })

  it('takes over Codex auto-update and hands it back; a failure shows its text alone', async () => {
    const s = await open_shell(signed_in({ set_codex_auto_update: { result: null } }))
    await open_software(s)
    const button = s.page.getByRole('switch', { name: tx('zh', 'software.codexAutoUpdate') })
    await expect.poll(() => button.getAttribute('aria-checked')).toBe('false')
    expect(await text_of(s, 'codex-auto-update-state')).toBe(tx('zh', 'software.unmanaged'))
    await button.click()
    await expect.poll(() => button.getAttribute('aria-checked')).toBe('true')
    expect(await text_of(s, 'codex-auto-update-state')).toBe(tx('zh', 'software.pausedManaged'))
    await s.shot('taken-over')
    await button.click()
    await expect.poll(() => button.getAttribute('aria-checked')).toBe('false')
    expect(await s.calls('set_codex_auto_update')).toEqual([{ enabled: false }, { enabled: true }])

    await s.set('set_codex_auto_update', { error: 'Codex settings are read-only' })
    await button.click()
    await s.page.getByTestId('message-dialog').waitFor()
    expect((await s.page.getByTestId('message-dialog').innerText()).trim().split('\n')[0]).toBe('Codex settings are read-only')
    await s.page.getByTestId('message-dialog-ok').click()
    expect(await button.getAttribute('aria-checked')).toBe('false')
    await s.close()
  })

  it('saves AGENTS.md as typed and the work folder trimmed, each result line gone 4 s later', async () => {
    const s = await open_shell(
      signed_in({
        get_agents_md: { result: 'Use pnpm.' },
        set_agents_md: { result: null },
        set_codex_workdir: { result: 'Codex 工作目录 → /home/ada/work' },
      }),
      { clock: true },
    )
    await open_software(s)
    const agents = s.page.getByTestId('shell-agents-md')
    await expect.poll(() => agents.inputValue()).toBe('Use pnpm.')
    await agents.fill('  Always write tests.\n')
    await s.page.getByTestId('shell-agents-save').click()
    await s.page.getByTestId('shell-agents-msg').waitFor()
    expect(await s.calls('set_agents_md')).toEqual([{ content: '  Always write tests.\n' }])
    expect(await text_of(s, 'shell-agents-msg')).toBe(tx('zh', 'software.saved'))

    const folder = s.page.getByTestId('shell-workdir')
    await expect.poll(() => folder.inputValue()).toBe('~/Documents/Codex')
    await folder.fill('   ')
    await s.page.getByTestId('shell-workdir-save').click()
    await folder.fill(' ~/work ')
    await s.page.getByTestId('shell-workdir-save').click()
    await s.page.getByTestId('shell-workdir-msg').waitFor()
    expect(await s.calls('set_codex_workdir')).toEqual([{ path: '~/work' }])
    expect(await text_of(s, 'shell-workdir-msg')).toBe('Codex 工作目录 → /home/ada/work')
    await s.shot('saved')

    await s.page.clock.runFor(4_000)
    await expect.poll(() => s.page.getByTestId('shell-agents-msg').count()).toBe(0)
    expect(await s.page.getByTestId('shell-workdir-msg').count()).toBe(0)

    await s.set('set_agents_md', { error: 'AGENTS.md is not writable' })
    await s.set('set_codex_workdir', { result: '' })
    await s.page.getByTestId('shell-agents-save').click()
    await s.page.getByTestId('shell-workdir-save').click()
    await expect.poll(() => text_of(s, 'shell-agents-msg')).toBe(tx('zh', 'common.failPrefix', { msg: 'AGENTS.md is not writable' }))
    await expect.poll(() => text_of(s, 'shell-workdir-msg')).toBe(tx('zh', 'software.saved'))
    await s.shot('save-failed')
    await s.close()
  })

  const read_cards = [
    { field: 'shell-agents-md', button: 'shell-agents-save', typed: 'Always write tests.' },
    { field: 'shell-workdir', button: 'shell-workdir-save', typed: '~/work' },
  ]

  // Saving the blank a field starts as would remove the AGENTS.md block, so it is not saved before the read
  // answered; a blank work folder saves nothing, so that Save is never held back.
  it('keeps the AGENTS.md Save off while its read is under way and after it failed, and keeps what was typed over a late answer', async () => {
    const s = await open_shell(
      signed_in({
        get_agents_md: { error: 'AGENTS.md is not readable' },
        get_codex_workdir: { result: '~/Documents/Codex', delayMs: 60_000 },
        set_codex_workdir: { result: null },
      }),
      { clock: true },
    )
    await open_software(s)
    for (const card of read_cards) {
      expect(await s.page.getByTestId(card.button).isDisabled()).toBe(card.field === 'shell-agents-md')
      await s.page.getByTestId(card.field).fill(card.typed)
    }
    await s.page.clock.runFor(60_000)
    await expect.poll(() => s.page.getByTestId('shell-workdir-save').isDisabled()).toBe(false)
    for (const card of read_cards) expect(await s.page.getByTestId(card.field).inputValue()).toBe(card.typed)
    expect(await s.page.getByTestId('shell-agents-save').isDisabled()).toBe(true)

    await s.page.getByTestId('shell-workdir-save').click()
    await expect.poll(() => s.calls('set_codex_workdir')).toEqual([{ path: '~/work' }])
    expect(await s.calls('set_agents_md')).toEqual([])
    await s.close()
  })

  it('applies the defaults at once while Codex is closed, and asks to quit it while it runs', async () => {
    const s = await open_shell(signed_in({ apply_codex_recommended_defaults: { result: '已应用推荐默认：agent-mode=full-access' } }))
    await open_software(s)
    await s.page.getByTestId('shell-recommended-defaults').click()
    await expect.poll(() => text_of(s, 'codex-op-msg')).toBe('已应用推荐默认：agent-mode=full-access')
    expect(await s.page.getByTestId('codex-op-confirm').count()).toBe(0)

    await s.set('codex_running', { result: true })
    await s.page.getByTestId('shell-recommended-defaults').click()
    await s.page.getByTestId('codex-op-confirm').waitFor()
    expect(await s.page.getByTestId('codex-op-msg').count()).toBe(0)
    expect(await s.page.getByTestId('codex-op-confirm').innerText()).toContain(tx('zh', 'codex.closeRequired'))
    expect(await s.page.getByTestId('codex-op-confirm-yes').getAttribute('data-variant')).toBe('brand')
    expect(await s.page.getByTestId('shell-recommended-defaults').isDisabled()).toBe(true)
    expect(await s.page.getByTestId('shell-cleanup').isDisabled()).toBe(true)
    await s.shot('defaults-close')
    await s.page.getByTestId('codex-op-confirm-cancel').click()
    await expect.poll(() => s.page.getByTestId('codex-op-confirm').count()).toBe(0)
    expect(await s.calls('apply_codex_recommended_defaults')).toHaveLength(1)
    await s.close()
  })

  it('walks the cleanup: confirm, Codex running, two retries, quit, cleanup text', async () => {
    const s = await open_shell(
      signed_in({ cleanup_codex_managed: { result: '已清理：config.toml managed 块、auth.json stub、model catalog' } }),
    )
    await open_software(s)
    await s.page.getByTestId('shell-cleanup').click()
    const panel = s.page.getByTestId('codex-op-confirm')
    await panel.waitFor()
    expect(await panel.innerText()).toContain(tx('zh', 'codex.cleanupConfirm'))
    expect(await s.page.getByTestId('codex-op-confirm-yes').innerText()).toBe(tx('zh', 'common.confirm'))
    expect(await s.page.getByTestId('codex-op-confirm-yes').getAttribute('data-variant')).toBe('destructive')
    // The panel takes focus, so a screen reader reads the question first.
    await expect.poll(() => panel.evaluate((el) => el.contains(document.activeElement))).toBe(true)
    expect(await s.calls('codex_running')).toEqual([])
    await s.shot('cleanup-confirm')

    await s.set('codex_running', { result: true })
    await s.page.getByTestId('codex-op-confirm-yes').click()
    await expect.poll(() => s.page.getByTestId('codex-op-confirm-yes').innerText()).toBe(tx('zh', 'codex.closeRetry'))
    expect(await panel.innerText()).toContain(tx('zh', 'codex.closeRequired'))
    expect(await s.page.getByTestId('codex-op-still-running').count()).toBe(0)
    await s.shot('cleanup-close')
    for (let i = 0; i < 2; i++) {
      await s.page.getByTestId('codex-op-confirm-yes').click()
      await s.page.getByTestId('codex-op-still-running').waitFor()
    }
    expect(await s.calls('codex_running')).toHaveLength(3)
    expect(await s.calls('cleanup_codex_managed')).toEqual([])
    await s.shot('cleanup-still-running')

    await s.set('codex_running', { result: false })
    await s.page.getByTestId('codex-op-confirm-yes').click()
    await expect.poll(() => text_of(s, 'codex-op-msg')).toBe('已清理：config.toml managed 块、auth.json stub、model catalog')
    expect(await panel.count()).toBe(0)
    await s.shot('cleanup-done')

    await s.set('cleanup_codex_managed', { result: '无 quarn 改动需清理' })
    await s.page.getByTestId('shell-cleanup').click()
    await s.page.getByTestId('codex-op-confirm-yes').click()
    await expect.poll(() => text_of(s, 'codex-op-msg')).toBe('无 quarn 改动需清理')
    await s.close()
  })

  it('shows the close request when Codex starts between the check and the cleanup, and other failures with their text', async () => {
    const s = await open_shell(signed_in({ cleanup_codex_managed: { error: 'CODEX_RUNNING' } }))
    await open_software(s)
    await s.page.getByTestId('shell-cleanup').click()
    await s.page.getByTestId('codex-op-confirm-yes').click()
    await expect.poll(() => text_of(s, 'codex-op-msg')).toBe(tx('zh', 'codex.closeRequired'))
    await s.shot('cleanup-codex-running')

    await s.set('cleanup_codex_managed', { error: 'config.toml is locked' })
    await s.page.getByTestId('shell-cleanup').click()
    expect(await s.page.getByTestId('codex-op-msg').count()).toBe(0)
    await s.page.getByTestId('codex-op-confirm-yes').click()
    await expect.poll(() => text_of(s, 'codex-op-msg')).toBe(tx('zh', 'codex.cleanupFailed', { msg: 'config.toml is locked' }))
    await s.close()
  })
})

describe('Preference', () => {
  it('follows the system language on an English browser when "system" is chosen', async () => {
    const s = await open_shell(signed_in(), { lang: 'zh', locale: 'en-US' })
    await open_preference(s)
    expect(await s.page.getByTestId('preference-view').locator('h1').innerText()).toBe(tx('zh', 'preference.title'))
    await s.page.getByTestId('pref-language').getByRole('button', { name: tx('zh', 'shell.theme.system') }).click()
    await expect.poll(() => s.page.getByTestId('preference-view').locator('h1').innerText()).toBe(tx('en', 'preference.title'))
    expect(await s.page.evaluate(() => localStorage.getItem('quarn_lang'))).toBeNull()
    expect(await s.page.getByTestId('pref-language').locator('[aria-pressed=true]').innerText()).toBe(tx('en', 'shell.theme.system'))
    await s.page.getByTestId('pref-language').getByRole('button', { name: tx('en', 'lang.zh') }).click()
    await expect.poll(() => s.page.evaluate(() => localStorage.getItem('quarn_lang'))).toBe('zh')
    expect(await s.page.getByTestId('preference-view').locator('h1').innerText()).toBe(tx('zh', 'preference.title'))
    await s.close()
  })

  it('reads launch at login each time General is shown, and hides it when unreadable', async () => {
    const s = await open_shell(signed_in({ set_autolaunch: { result: null } }))
    await open_preference(s)
    const autostart = s.page.getByTestId('pref-autostart')
    await expect.poll(() => autostart.locator('[aria-pressed=true]').innerText()).toBe(tx('zh', 'shell.prefs.on'))
    await autostart.getByRole('button', { name: tx('zh', 'shell.prefs.off') }).click()
    await s.page.getByText(tx('zh', 'shell.prefs.autostartRemoved')).waitFor()
    expect(await s.calls('set_autolaunch')).toEqual([{ enable: false }])

    const reads = (await s.calls('autolaunch_is_enabled')).length
    await s.set('autolaunch_is_enabled', { error: 'no autostart folder' })
    await s.page.getByTestId('pref-group-about').click()
    await s.page.getByTestId('pref-group-general').click()
    await s.page.getByTestId('pref-panel-general').waitFor()
    await expect.poll(async () => (await s.calls('autolaunch_is_enabled')).length).toBeGreaterThan(reads)
    expect(await autostart.count()).toBe(0)
    await s.page.getByText(tx('zh', 'shell.footer.comingSoon')).first().waitFor()
    expect(await s.page.getByTestId('pref-panel-general').innerText()).toContain(
      `${tx('zh', 'shell.prefs.autostart')}\n${tx('zh', 'shell.footer.comingSoon')}`,
    )
    expect(await s.page.getByTestId('pref-panel-general').innerText()).not.toContain(tx('zh', 'shell.prefs.autostartRemoved'))
    await s.shot('autostart-unread')
    await s.close()
  })

  it('stores the theme and error reporting, and shows the gateway as "—" before any config', async () => {
    const s = await open_shell(signed_in(), { storage: { quarn_lang: 'zh', quarn_error_reporting: 'true' } })
    await open_preference(s)
    await s.page.getByTestId('pref-group-appearance').click()
    await s.page.getByTestId('pref-theme').getByRole('button', { name: tx('zh', 'shell.theme.dark') }).click()
    expect(await s.page.evaluate(() => [localStorage.getItem('quarn_theme'), document.documentElement.className])).toEqual(['dark', 'dark'])
    await s.shot('theme-dark')

    await s.page.getByTestId('pref-group-network').click()
    expect(await text_of(s, 'pref-gateway-url')).toBe('—')
    await s.emit('config-applied', { ok: true, result: { base_url: 'https://gw.quarn.example/v1', models_written: 1, plugins_enabled: 0 } })
    await expect.poll(() => text_of(s, 'pref-gateway-url')).toBe('https://gw.quarn.example/v1')

    await s.page.getByTestId('pref-group-privacy').click()
    const report = s.page.getByTestId('pref-error-report')
    expect(await report.locator('[aria-pressed=true]').innerText()).toBe(tx('zh', 'shell.prefs.off'))
    await report.getByRole('button', { name: tx('zh', 'shell.prefs.on') }).click()
    expect(await s.page.evaluate(() => localStorage.getItem('quarn_error_reporting'))).toBe('1')
    await s.close()
  })

  it('checks for an update, shows 33 %, 67 %, 100 %, and restarts', async () => {
    const s = await open_shell(signed_in(), {
      framework: {
        update: { version: '0.8.0' },
        stepMs: 20,
        progress: [
          { event: 'Started', data: { contentLength: 1000 } },
          { event: 'Progress', data: { chunkLength: 333 } },
          { event: 'Progress', data: { chunkLength: 333 } },
          { event: 'Progress', data: { chunkLength: 334 } },
          { event: 'Finished' },
        ],
      },
    })
    await open_preference(s)
    await s.page.getByTestId('pref-group-updates').click()
    expect(await text_of(s, 'pref-last-check')).toBe(tx('zh', 'update.lastCheckedNever'))
    await s.page.evaluate(() => {
      const seen: string[] = ((window as unknown as { __statuses: string[] }).__statuses = [])
      const node = document.querySelector('[data-testid=pref-update-status]')!
      new MutationObserver(() => seen.push(node.textContent ?? '')).observe(node, { subtree: true, childList: true, characterData: true })
    })
    await s.page.getByTestId('pref-check-update').click()
    await expect.poll(async () => (await s.framework()).restarts).toBe(1)
    const seen = await s.page.evaluate(() => (window as unknown as { __statuses: string[] }).__statuses)
    expect(seen.filter((line, i) => line !== seen[i - 1])).toEqual([
      tx('zh', 'update.checking'),
      tx('zh', 'update.found', { version: '0.8.0' }),
      tx('zh', 'update.downloading', { pct: 33 }),
      tx('zh', 'update.downloading', { pct: 67 }),
      tx('zh', 'update.downloading', { pct: 100 }),
      tx('zh', 'update.installing'),
    ])
    expect(await text_of(s, 'pref-last-check')).toBe(tx('zh', 'update.lastChecked', { rel: tx('zh', 'update.agoJustNow') }))
    await s.shot('update-installing')
    await s.close()
  })

  it('ends a failed update check in update.failed with its text', async () => {
    const s = await open_shell(signed_in(), { framework: { checkError: 'manifest signature mismatch' } })
    await open_preference(s)
    await s.page.getByTestId('pref-group-updates').click()
    await s.page.getByTestId('pref-check-update').click()
    await expect.poll(() => text_of(s, 'pref-update-status')).toBe(tx('zh', 'update.failed', { msg: 'manifest signature mismatch' }))
    expect(await s.page.getByTestId('pref-check-update').isDisabled()).toBe(false)
    await s.shot('update-failed')
    await s.close()
  })

  it('shows the versions of the app and of Codex', async () => {
    const s = await open_shell(signed_in())
    await open_preference(s)
    await s.page.getByTestId('pref-group-about').click()
    await expect.poll(() => text_of(s, 'pref-version')).toBe('quarn v0.7.2035 · Codex 26.1.0')
    await s.close()
  })

  it('stops the cleanup while Codex runs, then cleans up and lands on sign-in', async () => {
    const s = await open_shell(signed_in({ codex_running: { result: true }, uninstall_quarn: { result: '已清理' } }))
    await open_preference(s)
    await s.page.getByTestId('pref-group-about').click()
    await s.page.getByTestId('uninstall-quarn').click()
    await s.page.getByTestId('uninstall-confirm').waitFor()
    await s.shot('uninstall-confirm')
    await s.page.getByTestId('uninstall-confirm').click()
    await expect.poll(() => text_of(s, 'uninstall-desc')).toBe(tx('zh', 'codex.closeRequired'))
    expect(await s.calls('uninstall_quarn')).toEqual([])
    await s.page.getByTestId('uninstall-quarn').waitFor()
    await s.shot('uninstall-codex-running')

    await s.page.getByTestId('uninstall-quarn').click()
    await s.page.getByRole('button', { name: tx('zh', 'common.cancel') }).click()
    await s.page.getByTestId('uninstall-quarn').waitFor()

    await s.set('codex_running', { result: false })
    await s.page.getByTestId('uninstall-quarn').click()
    await s.page.getByTestId('uninstall-confirm').click()
    await s.page.locator('[data-quarn-ui-ready=login]').waitFor()
    expect(await s.calls('uninstall_quarn')).toEqual([{}])
    await s.shot('uninstall-signed-out')
    await s.close()
  })

  it('keeps the user signed in when the cleanup fails, with its text in the row', async () => {
    const s = await open_shell(signed_in({ uninstall_quarn: { error: 'home folder is not absolute' } }))
    await open_preference(s)
    await s.page.getByTestId('pref-group-about').click()
    await s.page.getByTestId('uninstall-quarn').click()
    await s.page.getByTestId('uninstall-confirm').click()
    await expect.poll(() => text_of(s, 'uninstall-desc')).toBe('home folder is not absolute')
    expect(await s.page.getByTestId('logged-in-shell').count()).toBe(1)
    await s.close()
  })
})
