// Every screen of the page in both languages and both colour schemes at the window's smallest size:
// a screenshot of each, and no text that runs out of its box, except where a line is cut with an ellipsis
// on purpose and its full text shows on hover.
import { join } from 'node:path'
import type { Browser, Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { CommandTable } from '../fake-native'
import { fake_native_init_script } from '../fake-native'
import { launch_browser, screenshot_dir, start_built_page } from './browser'
import { changelog, codex_running, type Lang, LINUX_AGENT, open_signed_in, profile, type Scheme, type Session, signed_in, tx } from './signed-in-page'

let browser: Browser
let built: Awaited<ReturnType<typeof start_built_page>>

beforeAll(async () => {
  ;[browser, built] = await Promise.all([launch_browser(), start_built_page()])
})

afterAll(async () => {
  await Promise.all([browser?.close(), built?.close()])
})

/**
 * The boxes in view whose text runs out of them. A text's box is its nearest ancestor that is not
 * inline; a box that scrolls is meant to hold more than it shows, and a box cut with an ellipsis passes
 * when its own or an ancestor's hover text holds its whole text.
 */
function overflowing_text(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const box_of = (element: Element): Element => {
      let e: Element | null = element
      while (e && ['inline', 'contents'].includes(getComputedStyle(e).display)) e = e.parentElement
      return e ?? element
    }
    const boxes = new Set<Element>()
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT)
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const parent = node.parentElement
      if (!parent || (node.textContent ?? '').trim() === '' || parent.closest('script, style, noscript, template, svg')) continue
      boxes.add(box_of(parent))
    }
    const problems: string[] = []
    for (const box of boxes) {
      if (box.getClientRects().length === 0) continue
      const style = getComputedStyle(box)
      if (style.visibility === 'hidden') continue
      const wide = box.scrollWidth > box.clientWidth + 1
      const tall = box.scrollHeight > box.clientHeight + 1
      if (!wide && !tall) continue
      const scrolls = (axis: string) => axis === 'auto' || axis === 'scroll'
      if ((wide && scrolls(style.overflowX)) || (tall && scrolls(style.overflowY))) continue
      const text = (box.textContent ?? '').replace(/\s+/g, ' ').trim()
      const cut_on_purpose = style.textOverflow === 'ellipsis' && style.overflowX !== 'visible' && !tall
      const hover = (box.closest('[title]')?.getAttribute('title') ?? '').replace(/\s+/g, ' ').trim()
      if (cut_on_purpose && hover !== '' && hover.includes(text)) continue
      const name = `${box.tagName.toLowerCase()}${box.getAttribute('data-testid') ? `[${box.getAttribute('data-testid')}]` : ''}`
      problems.push(`${name} ${wide ? `${box.scrollWidth}>${box.clientWidth}w` : ''}${tall ? ` ${box.scrollHeight}>${box.clientHeight}h` : ''}: ${text.slice(0, 80)}`)
    }
    return problems
  })
}

// A user with something in every view: an owner of a team workspace among two, on a Mac (so the remote
// view shows), with models, memories, sessions, plugins, MCP servers, activity and usage.
const now_s = Math.floor(Date.now() / 1000)
const full_profile = {
  ...profile,
  billing: { subscription_used_micros: 12_300_000, subscription_quota_micros: 50_000_000, pool_status: 'ok' },
}
const commands: CommandTable = signed_in(
  {
    list_workspaces: {
      reply: 'list-workspaces-result',
      data: {
        workspaces: [
          { id: 'ws-team', name: 'Acme Team', type: 'team', role: 'owner', is_active: true },
          { id: 'ws-lab', name: 'Acme Research Laboratory Workspace', type: 'enterprise', role: 'member', is_active: false },
        ],
        active_workspace_id: 'ws-team',
      },
    },
    codex_plugins: {
      result: [
        { name: 'github', marketplace: 'openai-curated', enabled: true },
        { name: 'figma', marketplace: 'openai-curated', enabled: false },
        { name: 'lint', marketplace: 'quarn-curated', enabled: true },
      ],
    },
    codex_memories: {
      result: [
        { thread_id: '019b-thread', usage_count: 4, generated_at: now_s - 5400, summary: 'Prefers small commits with honest messages.' },
        { thread_id: `019b2c4e-thread-${'0123456789abcdef'.repeat(4)}`, usage_count: 0, generated_at: now_s - 30, summary: 'Runs the tests before every push. '.repeat(8) },
      ],
    },
    list_mcp_servers: {
      result: [
        { name: 'quarn_tools', command: 'quarn-mcp', args: [], managed: true },
        { name: 'files', command: 'npx', args: ['-y', '@modelcontextprotocol/server-filesystem', '/Users/ada/My Files/projects/very/deep/folder'], managed: false },
      ],
    },
    activity_log: {
      result: [
        { id: 2, type: 'llm.error', summary: 'Responses stream closed', status: 'failed', ts: '2026-03-01T13:58:00Z', payload: { failure_stage: 'stream', provider: 'quarn', http_status: 502 }, error: 'stream closed' },
        { id: 1, type: 'config.sync', summary: 'Codex configuration written', status: 'ok', ts: '2026-03-01T01:50:00Z', payload: { base_url: 'https://gw.acme.example/v1', source: 'login' } },
      ],
    },
    codex_sessions: {
      result: [
        { id: 's-1', thread_name: 'fix login form', cwd: '/work/app', first_ts: '2026-02-27T01:00:00Z', last_ts: '2026-02-28T06:05:00Z', message_count: 4 },
        { id: 's-2', thread_name: 'A session with a rather long name that goes on and on about the release notes', cwd: '/work/lib', first_ts: '2026-02-26T01:00:00Z', last_ts: '2026-02-27T09:30:00Z', message_count: 2 },
      ],
    },
    codex_mirror_update_check: { result: { installed: '26.527.31326', latest: '26.600.1', update_available: true, download_url: 'https://dl.acme.example/codex.dmg' } },
    get_chatgpt_login: { result: false },
    chatgpt_policy: { reply: 'chatgpt-policy-result', data: { allowed: true } },
    handoff_visible: { result: false },
    get_agents_md: { result: '' },
    get_codex_workdir: { result: '~/work' },
    autolaunch_is_enabled: { result: false },
    list_byok_channels: { result: [] },
    org_quota_status: { result: null },
    voice_sidecar_status: { result: { running: false, starting: false, pid: null, base_url: null, backend_base_url: null } },
  },
  { codex: codex_running, profile: full_profile },
)

interface Screen {
  name: string
  /** The view's key in the sidebar, when it has one; else `open` gets there. */
  nav?: string
  title: string
  /** Shown once the view has its data. */
  ready?: string
  open?: (s: Session) => Promise<void>
}

const views: Screen[] = [
  { name: 'overview', nav: 'overview', title: 'overview.title', ready: '[data-testid="overview-status"]' },
  { name: 'models', nav: 'models', title: 'models.title', ready: '[data-model-name]' },
  { name: 'memory', nav: 'memory', title: 'memoryPage.title', ready: '[data-testid="memory-row"]' },
  { name: 'voice', nav: 'voice', title: 'voicePage.title', ready: '[data-testid="voice-state"]' },
  { name: 'remote', nav: 'remote', title: 'remotePage.title', ready: '[data-testid="lan-start-prompt"]' },
  { name: 'history', nav: 'history', title: 'history.title', ready: '[data-testid="history-session"]' },
  { name: 'skills', nav: 'skills', title: 'skills.title' },
  { name: 'market', nav: 'market', title: 'shell.nav.market', ready: '[data-testid^="plugin-group-"]' },
  { name: 'mcp', nav: 'mcp', title: 'mcp.title', ready: '[data-testid="mcp-row-files"]' },
  { name: 'software', nav: 'software', title: 'software.title', ready: '[data-testid="shell-codex-mirror-download"]' },
  { name: 'activity', nav: 'activity', title: 'activity.title', ready: '[data-testid="activity-row"]' },
  { name: 'usage', nav: 'usage', title: 'usage.title', ready: '[data-testid="usage-subscription"]' },
  { name: 'team', nav: 'team', title: 'team.title' },
  ...['general', 'appearance', 'network', 'privacy', 'updates', 'about'].map(
    (group): Screen => ({
      name: `preference-${group}`,
      title: 'preference.title',
      ready: `[data-testid="pref-panel-${group}"]`,
      open: async (s) => {
        if ((await s.page.getByTestId('pref-group-general').count()) === 0) {
          await s.page.getByTestId('account-footer').click()
          await s.page.getByTestId('open-preferences').click()
        }
        await s.page.getByTestId(`pref-group-${group}`).click()
      },
    }),
  ),
]

async function open_screen(s: Session, lang: Lang, screen: Screen) {
  if (screen.open) await screen.open(s)
  else await s.page.locator('nav button', { hasText: tx(lang, `shell.nav.${screen.nav}`) }).first().click()
  await s.page.getByRole('heading', { level: 1, name: tx(lang, screen.title) }).waitFor()
  if (screen.ready) await s.page.locator(screen.ready).first().waitFor()
}

async function open_signed_out(lang: Lang, scheme: Scheme): Promise<Page> {
  const context = await browser.newContext({
    viewport: { width: 960, height: 640 },
    locale: lang === 'zh' ? 'zh-CN' : 'en-US',
    colorScheme: scheme,
    userAgent: LINUX_AGENT,
  })
  const page = await context.newPage()
  await page.addInitScript({ content: `localStorage.setItem('quarn_lang', ${JSON.stringify(lang)});` })
  await page.addInitScript({
    content: fake_native_init_script({
      get_logged_in_user: { reply: 'login-status-result', data: null },
      'plugin:opener|open_url': { result: null },
      'plugin:app|version': { result: '0.7.2035' },
      'plugin:deep-link|get_current': { result: null },
      device_identity: { result: {} },
    }),
  })
  await page.goto(`${built.url}/`, { waitUntil: 'load' })
  return page
}

describe.each([
  ['zh', 'light'],
  ['zh', 'dark'],
  ['en', 'light'],
  ['en', 'dark'],
] as const)('every screen in %s, %s at 960×640', (lang, scheme) => {
  it('keeps every text inside its box', async () => {
    const problems: Record<string, string[]> = {}
    const check = async (page: Page, name: string, shot: (name: string) => Promise<void>) => {
      await page.evaluate(() => document.fonts.ready)
      const found = await overflowing_text(page)
      if (found.length > 0) problems[name] = found
      await shot(`every-view-${name}-${lang}-${scheme}`)
    }

    const login = await open_signed_out(lang, scheme)
    const shoot_login = async (name: string) => {
      await login.screenshot({ path: join(screenshot_dir, `${name}.png`), animations: 'disabled', caret: 'hide' })
    }
    await login.getByText(tx(lang, 'login.browserTitle')).waitFor()
    await check(login, 'sign-in-browser', shoot_login)
    await login.getByText(tx(lang, 'login.browserFallback')).click()
    await login.getByText(tx(lang, 'login.havePaste')).click()
    await check(login, 'sign-in-email', shoot_login)
    await login.context().close()

    const s = await open_signed_in(browser, built.url, commands, { lang, scheme, mac: true, changelog })
    await s.connect()
    for (const screen of views) {
      await open_screen(s, lang, screen)
      await check(s.page, screen.name, s.shot)
    }

    // The account menu with the quota card and the workspace list unfolded stays inside the window.
    await s.page.getByTestId('account-footer').click()
    const menu = s.page.getByTestId('account-menu')
    await menu.getByTestId('account-quota-org').waitFor()
    await menu.getByTestId('workspace-switcher').locator('button').first().click()
    await menu.getByRole('button', { name: 'Acme Research Laboratory Workspace' }).waitFor()
    const box = await menu.boundingBox()
    expect(box?.y ?? -1).toBeGreaterThanOrEqual(0)
    await check(s.page, 'account-menu', s.shot)
    await s.close()

    expect(problems).toEqual({})
  }, 120_000)
})
