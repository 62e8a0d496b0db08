// Preference's Feedback row in a test build whose settings name a feedback widget: the sign-on token from
// the admin server's reply opens the widget, a second press replaces the token, failures stay in the row.
import { createHash } from 'node:crypto'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import type { Browser, Frame, Page, Route } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { type CommandTable, fake_native_init_script, framework_fakes } from '../fake-native'
import { frontend_root, launch_browser, screenshot_dir, start_built_page } from './browser'

const ADMIN = 'https://admin.quarn.example'
const SERVICE = 'https://feedback.quarn.example'
const SCRIPT_URL = `${SERVICE}/widget.js`

// Stands in for the service's script: identifies tokens that start with "good", shows a panel on "open"
// whose close button sends "close".
const fake_widget = `(() => {
  const calls = (window.__widgetCalls = [])
  const handlers = {}
  function Quackback(command, ...args) {
    calls.push([command, ...args.filter((a) => typeof a !== 'function')])
    if (command === 'on') {
      handlers[args[0]] = args[1]
      if (args[0] === 'ready') setTimeout(() => handlers.ready && handlers.ready(), 0)
    } else if (command === 'identify') {
      const ok = String(args[0] && args[0].ssoToken).startsWith('good')
      setTimeout(() => handlers.identify && handlers.identify({ success: ok }), 0)
    } else if (command === 'open') {
      const panel = document.createElement('div')
      panel.id = 'widget-panel'
      panel.textContent = 'Feedback panel'
      const close = document.createElement('button')
      close.id = 'widget-close'
      close.textContent = 'Close'
      close.onclick = () => { panel.remove(); handlers.close && handlers.close() }
      panel.appendChild(close)
      document.body.appendChild(panel)
    }
  }
  const queued = (window.Quackback && window.Quackback.q) || []
  window.Quackback = Quackback
  for (const args of queued) Quackback(...args)
})()
`

let browser: Browser
let built: Awaited<ReturnType<typeof start_built_page>>
let settings_dir: string

beforeAll(async () => {
  settings_dir = mkdtempSync(join(tmpdir(), 'quarn-preference-feedback-'))
  const settings_file = join(settings_dir, 'build-settings.json')
  const shared = JSON.parse(readFileSync(join(frontend_root, '..', 'config', 'build-settings.json'), 'utf8')) as Record<string, unknown>
  const integrity = `sha384-${createHash('sha384').update(fake_widget).digest('base64')}`
  writeFileSync(
    settings_file,
    JSON.stringify({ ...shared, feedback_widget_script_url: SCRIPT_URL, feedback_service_url: SERVICE, feedback_widget_integrity: integrity }),
  )
  ;[browser, built] = await Promise.all([launch_browser(), start_built_page({ settings_file })])
})

afterAll(async () => {
  await Promise.all([browser?.close(), built?.close()])
  rmSync(settings_dir, { recursive: true, force: true })
})

const token_reply = (token: string) => ({ reply: 'feedback-token-result', data: JSON.stringify({ ssoToken: token }) })

function signed_in(extra: CommandTable = {}): CommandTable {
  return {
    get_logged_in_user: { reply: 'login-status-result', data: 'user-1' },
    'plugin:deep-link|get_current': { result: null },
    keychain_get: { result: 'ws-team' },
    list_workspaces: {
      reply: 'list-workspaces-result',
      data: { workspaces: [{ id: 'ws-team', name: 'Acme Team', type: 'team', role: 'owner', is_active: true }], active_workspace_id: 'ws-team' },
    },
    me_profile: { reply: 'me-profile-result', data: JSON.stringify({ email: 'ada@example.com' }) },
    codex_status: { result: { installed: true, version: '26.1.0', running: false, auto_update: true } },
    ...extra,
  }
}

interface Session {
  page: Page
  set: (cmd: string, entry: unknown) => Promise<void>
  calls: (cmd: string) => Promise<Array<Record<string, unknown>>>
  desc: () => Promise<string>
  frame: () => Promise<Frame>
}

async function open_about(commands: CommandTable): Promise<Session> {
  const context = await browser.newContext({ viewport: { width: 1024, height: 720 }, locale: 'zh-CN', timezoneId: 'Asia/Shanghai' })
  const page = await context.newPage()
  await page.route(`${SERVICE}/**`, (route: Route) =>
    route.request().url() === SCRIPT_URL
      ? route.fulfill({ status: 200, headers: { 'access-control-allow-origin': '*', 'content-type': 'text/javascript' }, body: fake_widget })
      : route.fulfill({ status: 404, body: '' }),
  )
  await page.addInitScript({ content: "localStorage.setItem('quarn_lang', 'zh');" })
  // As the host does: the bridge goes into the top frame only.
  const fake = fake_native_init_script(commands, {}, [{ extension: framework_fakes, config: { appVersion: '0.7.2035' } }])
  await page.addInitScript({ content: `if (window.top === window) { ${fake} }` })
  await page.goto(`${built.url}/`, { waitUntil: 'load' })
  await page.getByTestId('logged-in-shell').waitFor()
  await page.getByTestId('account-footer').click()
  await page.getByTestId('open-preferences').click()
  await page.getByTestId('pref-group-about').click()
  const native = `(window).__fakeNative`
  return {
    page,
    set: (cmd, entry) => page.evaluate(`${native}.set(${JSON.stringify(cmd)}, ${JSON.stringify(entry)})`),
    calls: (cmd) => page.evaluate(`${native}.calls.filter((c) => c.cmd === ${JSON.stringify(cmd)}).map((c) => c.args)`),
    desc: () => page.getByTestId('pref-feedback-desc').innerText(),
    frame: async () => {
      const content = await (await page.getByTestId('feedback-widget-frame').elementHandle())?.contentFrame()
      if (!content) throw new Error('no feedback frame')
      return content
    },
  }
}

const status = (s: Session) => s.page.getByTestId('feedback-widget-status').getAttribute('data-status')
const identified = async (s: Session) =>
  ((await (await s.frame()).evaluate('window.__widgetCalls ?? []')) as unknown[][]).filter((c) => c[0] === 'identify').map((c) => c[1])

describe('Preference feedback', () => {
  it('opens the widget with the token of the reply, and a second press replaces the token', async () => {
    const s = await open_about(signed_in({ feedback_token: token_reply('good-1') }))
    expect(await s.desc()).toBe('告诉我们你遇到的问题或想要的功能')
    await s.page.getByTestId('pref-open-feedback').click()
    await expect.poll(() => status(s)).toBe('ready')
    expect(await s.calls('feedback_token')).toEqual([{ adminUrl: ADMIN, reqId: expect.stringMatching(/^feedback_token-\d+-\d+$/) }])
    expect(await identified(s)).toEqual([{ ssoToken: 'good-1' }])
    expect(await s.page.getByTestId('feedback-widget-frame').isVisible()).toBe(true)
    await (await s.frame()).locator('#widget-panel').waitFor()
    await s.page.screenshot({ path: join(screenshot_dir, 'settings-preference-feedback-open-zh-light.png') })

    // The panel covers the page while open; the user closes it, then asks again.
    await (await s.frame()).locator('#widget-close').click()
    await expect.poll(() => s.page.getByTestId('feedback-widget-frame').isVisible()).toBe(false)
    await s.set('feedback_token', token_reply('good-2'))
    await s.page.getByTestId('pref-open-feedback').click()
    await expect.poll(async () => identified(s).catch(() => [])).toEqual([{ ssoToken: 'good-2' }])
    await expect.poll(() => status(s)).toBe('ready')
    await (await s.frame()).locator('#widget-panel').waitFor()
    await s.page.context().close()
  })

  it('shows a failed or empty token in the row, and the description again after a success', async () => {
    const s = await open_about(signed_in({ feedback_token: { reply: 'feedback-token-result', ok: false, error: 'feedback service not configured' } }))
    await s.page.getByTestId('pref-open-feedback').click()
    await expect.poll(() => s.desc()).toBe('feedback service not configured')
    expect(await s.page.getByTestId('feedback-widget-frame').count()).toBe(0)
    await s.page.screenshot({ path: join(screenshot_dir, 'settings-preference-feedback-failed-zh-light.png') })

    await s.set('feedback_token', { reply: 'feedback-token-result', data: JSON.stringify({ ssoToken: '' }) })
    await s.page.getByTestId('pref-open-feedback').click()
    await expect.poll(() => s.desc()).toBe('feedback token missing')

    await s.set('feedback_token', token_reply('good-3'))
    await s.page.getByTestId('pref-open-feedback').click()
    await expect.poll(() => status(s)).toBe('ready')
    expect(await s.desc()).toBe('告诉我们你遇到的问题或想要的功能')
    await s.page.context().close()
  })
})
