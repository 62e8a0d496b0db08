// Skill store, plugin market, MCP servers and team views in the built page over the fake native side.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import type { Browser, Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { type CommandTable, fake_native_init_script } from '../fake-native'
import { launch_browser, screenshot_dir, start_built_page } from './browser'
import { unnamed_controls } from './unnamed-controls'

type Lang = 'zh' | 'en'
type Scheme = 'light' | 'dark'

const dictionaries = Object.fromEntries(
  (['zh', 'en'] as const).map((lang) => [lang, JSON.parse(readFileSync(new URL(`../../src/locales/${lang}.json`, import.meta.url), 'utf8'))]),
) as Record<Lang, Record<string, unknown>>

function tx(lang: Lang, key: string, values: Record<string, string | number> = {}): string {
  const value = key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)?.[part], dictionaries[lang])
  if (typeof value !== 'string') throw new Error(`no text ${key}`)
  return value.replace(/\{\{(\w+)\}\}/g, (_, name: string) => String(values[name]))
}

let browser: Browser
let built: Awaited<ReturnType<typeof start_built_page>>

beforeAll(async () => {
  ;[browser, built] = await Promise.all([launch_browser(), start_built_page()])
})

afterAll(async () => {
  await Promise.all([browser?.close(), built?.close()])
})

const plugins = [
  { name: 'github', marketplace: 'openai-curated', enabled: true },
  { name: 'figma', marketplace: 'openai-curated', enabled: false },
  { name: 'x', marketplace: 'quarn-curated', enabled: false },
]

const mcp_rows = [
  { name: 'quarn_tools', command: 'quarn-automation', args: ['mcp'], managed: true },
  { name: 'filesystem', command: 'npx', args: ['-y', '@modelcontextprotocol/server-filesystem', '/tmp'], managed: false },
]

/** A signed-in app whose dashboard finds Codex, the plugins and the MCP servers above. */
function signed_in(extra: CommandTable = {}): CommandTable {
  return {
    get_logged_in_user: { reply: 'login-status-result', data: 'user-1' },
    'plugin:app|version': { result: '0.7.2035' },
    'plugin:deep-link|get_current': { result: null },
    keychain_get: { result: 'ws-team' },
    list_workspaces: {
      reply: 'list-workspaces-result',
      data: {
        workspaces: [{ id: 'ws-team', name: 'Acme Team', type: 'team', role: 'owner', is_active: true }],
        active_workspace_id: 'ws-team',
      },
    },
    me_profile: { reply: 'me-profile-result', data: JSON.stringify({ email: 'ada@example.com', workspace: { id: 'ws-team', name: 'Acme Team', kind: 'team' } }) },
    codex_status: { result: { installed: true, version: '26.1.0', running: false, auto_update: true } },
    codex_plugins: { result: plugins },
    list_mcp_servers: { result: mcp_rows },
    ...extra,
  }
}

interface App {
  page: Page
  console: string[]
  calls: (cmd: string) => Promise<Array<Record<string, unknown>>>
  set: (cmd: string, entry: unknown) => Promise<void>
  /** Makes calls of a command wait until `release(cmd)`, then answer with `entry`. */
  hold: (cmd: string, entry: { result?: unknown; error?: unknown }) => Promise<void>
  release: (cmd: string) => Promise<void>
  shot: (name: string) => Promise<void>
  close: () => Promise<void>
}

async function open_app(commands: CommandTable, options: { lang?: Lang; scheme?: Scheme } = {}): Promise<App> {
  const lang = options.lang ?? 'zh'
  const scheme = options.scheme ?? 'light'
  const context = await browser.newContext({
    viewport: { width: 960, height: 640 },
    locale: lang === 'zh' ? 'zh-CN' : 'en-US',
    timezoneId: 'Asia/Shanghai',
    colorScheme: scheme,
  })
  const page = await context.newPage()
  const console_lines: string[] = []
  page.on('console', (m) => console_lines.push(m.text()))
  await page.addInitScript({ content: `localStorage.setItem('quarn_lang', ${JSON.stringify(lang)}); localStorage.setItem('quarn_theme', ${JSON.stringify(scheme)});` })
  await page.addInitScript({ content: fake_native_init_script(commands) })
  await page.goto(`${built.url}/`, { waitUntil: 'load' })
  await page.getByTestId('logged-in-shell').waitFor()
  type Fake = { calls: Array<{ cmd: string; args: Record<string, unknown> }>; set: (c: string, e: unknown) => void }
  return {
    page,
    console: console_lines,
    calls: (cmd) => page.evaluate((c) => (window as unknown as { __fakeNative: Fake }).__fakeNative.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd),
    set: (cmd, entry) => page.evaluate(([c, e]) => (window as unknown as { __fakeNative: Fake }).__fakeNative.set(c as string, e), [cmd, entry] as const),
    hold: (cmd, entry) =>
      page.evaluate(
        ([c, e]) => {
          const w = window as unknown as { __fakeNative: Fake; __held: Record<string, Array<() => void>> }
          w.__held ??= {}
          w.__fakeNative.set(c as string, () => new Promise((resolve, reject) => {
            ;(w.__held[c as string] ??= []).push(() => ('error' in (e as object) ? reject((e as { error: unknown }).error) : resolve((e as { result: unknown }).result)))
          }))
        },
        [cmd, entry] as const,
      ),
    release: (cmd) => page.evaluate((c) => (window as unknown as { __held: Record<string, Array<() => void>> }).__held[c]?.splice(0).forEach((go) => go()), cmd),
    shot: async (name) => {
      await page.evaluate(() => document.fonts.ready)
      await page.screenshot({ path: join(screenshot_dir, `${name}-${lang}-${scheme}.png`) })
    },
    close: () => context.close(),
  }
}

async function go(app: App, lang: Lang, key: string) {
  await app.page.locator('nav button', { hasText: tx(lang, `shell.nav.${key}`) }).click()
}

async function message_text(app: App): Promise<string> {
  const box = app.page.getByTestId('message-dialog')
  await box.waitFor()
  return box.innerText()
}

async function close_message(app: App) {
  await app.page.getByTestId('message-dialog-ok').click()
  await app.page.getByTestId('message-dialog').waitFor({ state: 'detached' })
}

const state = (app: App, testid: string) => app.page.getByTestId(testid).getAttribute('aria-checked')

describe.each([
  ['zh', 'light'],
  ['zh', 'dark'],
  ['en', 'light'],
  ['en', 'dark'],
] as const)('views in %s, %s', (lang, scheme) => {
  it('draws the skill store, the market, the MCP servers and the team view in the chosen theme', async () => {
    const app = await open_app(signed_in(), { lang, scheme })
    expect(await app.page.evaluate(() => document.documentElement.className)).toBe(scheme)

    await go(app, lang, 'skills')
    await app.page.getByRole('heading', { level: 1, name: tx(lang, 'skills.title') }).waitFor()
    expect(await app.page.locator('main').innerText()).toContain(tx(lang, 'skills.emptyLabel'))
    await app.shot('skills')
    expect(await unnamed_controls(app.page)).toEqual([])

    await go(app, lang, 'market')
    await app.page.getByTestId('plugin-toggle-openai-curated-github').waitFor()
    await app.shot('market')
    expect(await unnamed_controls(app.page)).toEqual([])

    await go(app, lang, 'mcp')
    await app.page.getByTestId('mcp-row-quarn_tools').waitFor()
    await app.shot('mcp')
    expect(await unnamed_controls(app.page)).toEqual([])

    await go(app, lang, 'team')
    await app.page.getByTestId('team-open-console').waitFor()
    await app.shot('team')
    expect(await unnamed_controls(app.page)).toEqual([])
    await app.close()
  })
})

describe('plugin market', () => {
  it('groups the plugins by marketplace, with counts, badges, squares and labelled switches', async () => {
    const app = await open_app(signed_in())
    await go(app, 'zh', 'market')
    const groups = app.page.locator('[data-testid^="plugin-group-"]')
    await groups.first().waitFor()
    expect(await groups.evaluateAll((list) => list.map((g) => g.getAttribute('data-testid')))).toEqual([
      'plugin-group-openai-curated',
      'plugin-group-quarn-curated',
    ])
    const curated = app.page.getByTestId('plugin-group-openai-curated')
    expect(await curated.innerText()).toContain('1 / 2 启用')
    expect(await curated.innerText()).toContain('已启用')
    expect(await curated.innerText()).toContain('未启用')
    const github = app.page.getByTestId('plugin-toggle-openai-curated-github')
    expect(await github.getAttribute('role')).toBe('switch')
    expect(await github.getAttribute('aria-label')).toBe('点击禁用 github')
    expect(await github.getAttribute('title')).toBe('点击禁用 github')
    expect(await app.page.getByTestId('plugin-toggle-openai-curated-figma').getAttribute('aria-label')).toBe('点击启用 figma')
    // A one-character name fills its square with that one character.
    expect(await app.page.getByTestId('plugin-group-quarn-curated').locator('span[aria-hidden]').first().innerText()).toBe('x')
    expect(await app.page.getByRole('switch', { name: '点击启用 x' }).count()).toBe(1)
    await app.close()
  })

  it('switches at once, sends name@marketplace, and takes the read-back list, which may drop a group', async () => {
    const app = await open_app(signed_in())
    await go(app, 'zh', 'market')
    await app.hold('set_plugin_enabled', { result: null })
    await app.set('codex_plugins', { result: [{ name: 'github', marketplace: 'openai-curated', enabled: false }] })
    await app.page.getByTestId('plugin-toggle-openai-curated-github').click()
    expect(await state(app, 'plugin-toggle-openai-curated-github')).toBe('false')
    expect(await app.calls('set_plugin_enabled')).toEqual([{ plugin: 'github@openai-curated', enabled: false }])
    await app.shot('market-switching')
    await app.release('set_plugin_enabled')
    await app.page.getByTestId('plugin-group-quarn-curated').waitFor({ state: 'detached' })
    expect(await app.page.getByTestId('plugin-toggle-openai-curated-figma').count()).toBe(0)
    expect(await app.page.getByTestId('plugin-group-openai-curated').innerText()).toContain('0 / 1 启用')

    // The command line listing nothing empties the view.
    await app.set('set_plugin_enabled', { result: null })
    await app.set('codex_plugins', { result: [] })
    await app.page.getByTestId('plugin-toggle-openai-curated-github').click()
    await app.page.getByTestId('plugin-group-openai-curated').waitFor({ state: 'detached' })
    expect(await app.page.locator('[data-testid^="plugin-group-"]').count()).toBe(0)
    await app.close()
  })

  it('undoes a refused switch and says why in a message box; a failed read-back keeps the new flag', async () => {
    const app = await open_app(signed_in({ set_plugin_enabled: { error: 'codex plugin refused: not installed' } }))
    await go(app, 'zh', 'market')
    await app.page.getByTestId('plugin-toggle-openai-curated-figma').click()
    expect(await message_text(app)).toContain('切换失败：codex plugin refused: not installed')
    expect(await state(app, 'plugin-toggle-openai-curated-figma')).toBe('false')
    await app.shot('market-failed')
    await close_message(app)

    await app.set('set_plugin_enabled', { result: null })
    await app.set('codex_plugins', { error: 'codex not found' })
    await app.page.getByTestId('plugin-toggle-openai-curated-figma').click()
    await app.page.waitForFunction(() =>
      (window as unknown as { __fakeNative: { calls: Array<{ cmd: string }> } }).__fakeNative.calls.filter((c) => c.cmd === 'codex_plugins').length >= 2,
    )
    expect(await state(app, 'plugin-toggle-openai-curated-figma')).toBe('true')
    expect(await app.page.getByTestId('message-dialog').count()).toBe(0)
    await app.close()
  })

  it('runs two quick switches side by side, each with its own read-back', async () => {
    const app = await open_app(signed_in())
    await go(app, 'zh', 'market')
    await app.hold('set_plugin_enabled', { result: null })
    await app.page.getByTestId('plugin-toggle-openai-curated-figma').click()
    await app.page.getByTestId('plugin-toggle-quarn-curated-x').click()
    expect((await app.calls('set_plugin_enabled')).map((a) => a.plugin)).toEqual(['figma@openai-curated', 'x@quarn-curated'])
    expect(await state(app, 'plugin-toggle-openai-curated-figma')).toBe('true')
    expect(await state(app, 'plugin-toggle-quarn-curated-x')).toBe('true')
    const before = (await app.calls('codex_plugins')).length
    await app.release('set_plugin_enabled')
    await app.page.waitForFunction(
      (n) => (window as unknown as { __fakeNative: { calls: Array<{ cmd: string }> } }).__fakeNative.calls.filter((c) => c.cmd === 'codex_plugins').length === n + 2,
      before,
    )
    await app.close()
  })

  it('shows no groups when the command line is missing (empty list)', async () => {
    const app = await open_app(signed_in({ codex_plugins: { result: [] } }))
    await go(app, 'zh', 'market')
    await app.page.getByRole('heading', { level: 1, name: '插件市场' }).waitFor()
    expect(await app.page.locator('[data-testid^="plugin-group-"]').count()).toBe(0)
    await app.shot('market-empty')
    await app.close()
  })
})

describe('MCP servers', () => {
  const row_text = (app: App, name: string) => app.page.getByTestId(`mcp-row-${name}`).innerText()

  it('lists the servers with the count, marks the preinstalled one and offers no delete for it', async () => {
    const app = await open_app(signed_in())
    await go(app, 'zh', 'mcp')
    await app.page.getByTestId('mcp-row-filesystem').waitFor()
    expect(await app.page.locator('header').innerText()).toContain('2')
    expect(await row_text(app, 'quarn_tools')).toContain('Quarn 预装')
    expect(await row_text(app, 'filesystem')).toContain('npx -y @modelcontextprotocol/server-filesystem /tmp')
    expect(await app.page.getByTestId('mcp-remove-quarn_tools').count()).toBe(0)
    expect(await app.page.getByTestId('mcp-remove-filesystem').count()).toBe(1)
    expect(await app.page.locator('main').innerText()).toContain('改动写入 ~/.codex/config.toml')
    await app.close()
  })

  it('shows nothing before the first answer, then "0" and the empty text; a failed list counts as empty', async () => {
    const app = await open_app(signed_in())
    await app.hold('list_mcp_servers', { error: 'config.toml unreadable' })
    await go(app, 'zh', 'mcp')
    await app.page.getByRole('heading', { level: 1, name: 'MCP 服务器管理' }).waitFor()
    expect(await app.page.locator('header').innerText()).toBe('MCP 服务器管理')
    expect(await app.page.getByText('暂无 MCP 服务器。').count()).toBe(0)
    await app.shot('mcp-loading')
    await app.release('list_mcp_servers')
    await app.page.getByText('暂无 MCP 服务器。').waitFor()
    expect(await app.page.locator('header').innerText()).toContain('0')
    await app.shot('mcp-empty')
    await app.close()
  })

  it('refuses a blank name or command without calling the native side', async () => {
    const app = await open_app(signed_in())
    await go(app, 'zh', 'mcp')
    await app.page.getByTestId('mcp-add-name').fill('   ')
    await app.page.getByTestId('mcp-add-command').fill('npx')
    await app.page.getByTestId('mcp-add-submit').click()
    expect(await message_text(app)).toContain('name / command 必填')
    await app.shot('mcp-required')
    await close_message(app)
    await app.page.getByTestId('mcp-add-name').fill('files')
    await app.page.getByTestId('mcp-add-command').fill(' \t')
    await app.page.getByTestId('mcp-add-submit').click()
    expect(await message_text(app)).toContain('name / command 必填')
    expect(await app.calls('add_mcp_server')).toEqual([])
    await app.close()
  })

  it('adds with trimmed name and command and split arguments, clears the form and reloads; busy locks the buttons', async () => {
    const app = await open_app(signed_in())
    await go(app, 'zh', 'mcp')
    await app.page.getByTestId('mcp-row-filesystem').waitFor()
    await app.hold('add_mcp_server', { result: null })
    await app.page.getByTestId('mcp-add-name').fill('  memory ')
    await app.page.getByTestId('mcp-add-command').fill(' npx ')
    await app.page.getByTestId('mcp-add-args').fill('-y @modelcontextprotocol/server-memory  --dir /tmp')
    await app.page.getByTestId('mcp-add-submit').click()
    const submit = app.page.getByTestId('mcp-add-submit')
    expect(await submit.innerText()).toBe('处理中…')
    expect(await submit.isDisabled()).toBe(true)
    expect(await app.page.getByTestId('mcp-remove-filesystem').isDisabled()).toBe(true)
    await app.shot('mcp-busy')
    expect(await app.calls('add_mcp_server')).toEqual([
      { name: 'memory', command: 'npx', args: ['-y', '@modelcontextprotocol/server-memory', '--dir', '/tmp'] },
    ])
    await app.set('list_mcp_servers', { result: [...mcp_rows, { name: 'memory', command: 'npx', args: ['-y'], managed: false }] })
    await app.release('add_mcp_server')
    await app.page.getByTestId('mcp-row-memory').waitFor()
    expect(await submit.innerText()).toBe('添加')
    expect(await submit.isDisabled()).toBe(false)
    for (const field of ['mcp-add-name', 'mcp-add-command', 'mcp-add-args']) expect(await app.page.getByTestId(field).inputValue()).toBe('')
    await app.close()
  })

  it('shows the native refusal of "quarn_tools", keeps the fields and does not reload', async () => {
    const app = await open_app(signed_in({ add_mcp_server: { error: 'quarn_ 前缀为 quarn 预装保留' } }))
    await go(app, 'zh', 'mcp')
    await app.page.getByTestId('mcp-row-filesystem').waitFor()
    const lists = (await app.calls('list_mcp_servers')).length
    await app.page.getByTestId('mcp-add-name').fill('quarn_tools')
    await app.page.getByTestId('mcp-add-command').fill('x')
    await app.page.getByTestId('mcp-add-args').fill('a, b ,,c')
    await app.page.getByTestId('mcp-add-submit').click()
    expect(await message_text(app)).toContain('添加失败：quarn_ 前缀为 quarn 预装保留')
    await app.shot('mcp-add-failed')
    await close_message(app)
    expect(await app.calls('add_mcp_server')).toEqual([{ name: 'quarn_tools', command: 'x', args: ['a', 'b', 'c'] }])
    expect(await app.page.getByTestId('mcp-add-name').inputValue()).toBe('quarn_tools')
    expect(await app.page.getByTestId('mcp-add-args').inputValue()).toBe('a, b ,,c')
    expect((await app.calls('list_mcp_servers')).length).toBe(lists)
    expect(await app.page.getByTestId('mcp-add-submit').isDisabled()).toBe(false)
    await app.close()
  })

  it('deletes without asking; a refusal is shown; deleting the last user row leaves the preinstalled one', async () => {
    const app = await open_app(signed_in({ remove_mcp_server: { error: 'no such server: filesystem' } }))
    await go(app, 'zh', 'mcp')
    await app.page.getByTestId('mcp-remove-filesystem').click()
    expect(await message_text(app)).toContain('删除失败：no such server: filesystem')
    await app.shot('mcp-remove-failed')
    await close_message(app)
    await app.set('remove_mcp_server', { result: null })
    await app.set('list_mcp_servers', { result: [mcp_rows[0]] })
    await app.page.getByTestId('mcp-remove-filesystem').click()
    await app.page.getByTestId('mcp-row-filesystem').waitFor({ state: 'detached' })
    expect(await app.calls('remove_mcp_server')).toEqual([{ name: 'filesystem' }, { name: 'filesystem' }])
    expect(await app.page.getByTestId('mcp-row-quarn_tools').count()).toBe(1)
    expect(await app.page.getByText('暂无 MCP 服务器。').count()).toBe(0)
    await app.close()
  })
})

describe('team view', () => {
  it('is offered to owners only, and a console failure goes to the developer console, not the screen', async () => {
    const member = await open_app(
      signed_in({
        list_workspaces: {
          reply: 'list-workspaces-result',
          data: { workspaces: [{ id: 'ws-team', name: 'Acme Team', type: 'team', role: 'member', is_active: true }], active_workspace_id: 'ws-team' },
        },
      }),
    )
    await member.page.locator('nav button', { hasText: tx('zh', 'shell.nav.usage') }).waitFor()
    expect(await member.page.locator('nav button', { hasText: tx('zh', 'shell.nav.team') }).count()).toBe(0)
    await member.close()

    const app = await open_app(signed_in({ console_auth_url: { error: 'console unreachable' } }))
    await go(app, 'zh', 'team')
    const button = app.page.getByTestId('team-open-console')
    expect(await button.getAttribute('title')).toBe('在浏览器中打开 console 团队管理')
    expect(await app.page.locator('main').innerText()).toContain('成员邀请与团队管理请到网页版 console。')
    await button.click()
    await expect.poll(() => app.console.some((line) => line.startsWith('无法打开 console：'))).toBe(true)
    expect(await app.page.getByTestId('message-dialog').count()).toBe(0)
    await app.close()
  })
})
