// The History view on the built page in chromium, over the fake native side.
import type { Browser } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { CommandTable } from '../fake-native'
import { launch_browser, start_built_page } from './browser'
import { hold } from './held-answer'
import { type Lang, type OpenOptions, open_signed_in, type Scheme, type SignedIn, tx } from './signed-in'

let browser: Browser
let built: Awaited<ReturnType<typeof start_built_page>>

beforeAll(async () => {
  ;[browser, built] = await Promise.all([launch_browser(), start_built_page()])
})

afterAll(async () => {
  await Promise.all([browser?.close(), built?.close()])
})

const sessions = [
  { id: 's-1', thread_name: 'fix login form', cwd: '/work/app', first_ts: '2026-02-27T01:00:00Z', last_ts: '2026-02-28T06:05:00Z', message_count: 4 },
  { id: 's-2', thread_name: 'Prefix', cwd: '/work/lib', first_ts: '2026-02-26T01:00:00Z', last_ts: '2026-02-27T09:30:00Z', message_count: 2 },
  { id: 's-3', thread_name: 'a/b: c?', cwd: '/work/app', first_ts: '2026-02-25T01:00:00Z', last_ts: 'not a time', message_count: 1 },
  { id: 's-4', thread_name: 'Release notes', first_ts: '2026-02-24T01:00:00Z', last_ts: '2026-02-24T02:00:00Z', message_count: 6 },
]

const transcript = [
  { role: 'developer', text: 'system rules', ts: '2026-02-28T06:00:00Z' },
  { role: 'user', text: 'The login form\nforgets the e-mail.', ts: '2026-02-28T06:00:01Z' },
  {
    role: 'assistant',
    text: 'Fixed: the field keeps its value. averyveryveryveryveryveryveryveryveryveryveryveryveryveryveryverylongword',
    ts: '2026-02-28T06:01:00Z',
    model: 'gpt-5.5',
    tokens: { input: 10_000, cached_input: 4_000, output: 2_000, reasoning_output: 500, total: 12_000 },
  },
  { role: 'user', text: 'And the password?', ts: '2026-02-28T06:02:00Z' },
  {
    role: 'assistant',
    text: 'Left as it is.',
    ts: '2026-02-28T06:03:00Z',
    tokens: { input: 1_000_000, cached_input: 0, output: 100_000, reasoning_output: 0, total: 1_100_000 },
  },
]

const markdown = '# fix login form\n\n**You**: The login form\r\nforgets the e-mail.\n\n— 中文 —\n'

function history_commands(extra: CommandTable = {}): CommandTable {
  return {
    codex_sessions: { result: sessions },
    codex_session_transcript: { result: transcript },
    export_session_markdown: { result: markdown },
    ...extra,
  }
}

async function open_history(options: OpenOptions = {}): Promise<SignedIn> {
  const s = await open_signed_in(browser, built.url, 'history', { ...options, commands: history_commands(options.commands) })
  await s.page.getByRole('heading', { level: 1 }).waitFor()
  return s
}

const row_titles = (s: SignedIn) => s.page.getByTestId('history-session').locator('span.truncate.font-medium').allInnerTexts()

describe('history list', () => {
  it.each([
    ['no sessions', { result: [] }],
    ['a refused list', { error: 'codex_sessions: CODEX_HOME unreadable' }],
    ['something that is not a list', { result: { rows: [] } }],
  ])('shows the empty state for %s', async (name, entry) => {
    const s = await open_history({ commands: { codex_sessions: entry } })
    await s.page.getByText(tx('zh', 'history.empty')).waitFor()
    expect(await s.page.getByTestId('history-search').count()).toBe(0)
    expect((await s.calls('codex_sessions')).length).toBeGreaterThan(0)
    if (name === 'no sessions') await s.shot('empty')
    await s.close()
  })

  it('shows a spinner until the list arrives', async () => {
    const s = await open_history({ commands: { codex_sessions: { result: sessions, delayMs: 800 } } })
    await s.page.getByRole('status').getByText(tx('zh', 'common.loading')).waitFor()
    await s.shot('loading')
    await s.page.getByTestId('history-session').first().waitFor()
    await s.close()
  })

  it('shows the rows sent ahead while the list is read, then the whole list, which a late send cannot undo', async () => {
    const s = await open_history()
    await s.page.getByTestId('history-session').first().waitFor()
    // Opened again while the answer is held: only what is sent ahead can show.
    const release = await hold(s, 'codex_sessions', { result: sessions })
    await s.page.getByRole('button', { name: tx('zh', 'shell.nav.activity'), exact: true }).click()
    await s.page.getByRole('button', { name: tx('zh', 'shell.nav.history'), exact: true }).click()
    await s.page.getByRole('status').getByText(tx('zh', 'common.loading')).waitFor()
    await s.page.waitForFunction(() => ((window as unknown as { __held?: Record<string, unknown[]> }).__held?.codex_sessions?.length ?? 0) > 0)
    await s.emit('codex-sessions-first', sessions.slice(0, 2))
    await s.page.getByTestId('history-session').first().waitFor()
    expect(await row_titles(s)).toEqual(['fix login form', 'Prefix'])
    expect(await s.page.getByTestId('history-cwd-filter').locator('option').allInnerTexts()).toEqual([
      tx('zh', 'history.allDirs'),
      '/work/app',
      '/work/lib',
    ])

    await release()
    await s.page.getByTestId('history-session').nth(3).waitFor()
    expect(await row_titles(s)).toEqual(['fix login form', 'Prefix', 'a/b: c?', 'Release notes'])
    await s.emit('codex-sessions-first', sessions.slice(1, 2))
    await s.page.evaluate(() => new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn))))
    expect(await row_titles(s)).toEqual(['fix login form', 'Prefix', 'a/b: c?', 'Release notes'])
    await s.close()
  })

  it('lists rows in the command order with count, folder and local time; searches titles only', async () => {
    const s = await open_history()
    await s.page.getByTestId('history-session').first().waitFor()
    expect(await row_titles(s)).toEqual(['fix login form', 'Prefix', 'a/b: c?', 'Release notes'])
    const first = s.page.getByTestId('history-session').first()
    expect(await first.innerText()).toContain('4 条消息')
    expect(await first.innerText()).toContain('/work/app')
    // 06:05 UTC in Shanghai, in the page's default (Chinese) locale.
    expect(await first.innerText()).toMatch(/2月28日\s*14:05/)
    expect(await s.page.getByTestId('history-session').nth(2).innerText()).toContain('not a time')
    await s.shot('list')

    await s.page.getByTestId('history-search').fill(' Fix ')
    expect(await row_titles(s)).toEqual(['fix login form', 'Prefix'])
    await s.shot('search')
    await s.page.getByTestId('history-search').fill('/work/app')
    await s.page.getByText(tx('zh', 'history.noMatch')).waitFor()
    await s.shot('no-match')
    await s.close()
  })

  it('offers the folder choice from two distinct folders, sorted, and filters by exact folder', async () => {
    const s = await open_history()
    const choice = s.page.getByTestId('history-cwd-filter')
    expect(await choice.locator('option').allInnerTexts()).toEqual([tx('zh', 'history.allDirs'), '/work/app', '/work/lib'])
    await choice.selectOption('/work/app')
    expect(await row_titles(s)).toEqual(['fix login form', 'a/b: c?'])
    await s.page.getByTestId('history-search').fill('a/b')
    expect(await row_titles(s)).toEqual(['a/b: c?'])
    await s.shot('folder')
    await s.close()
  })

  it.each([
    ['one folder', sessions.filter((r) => r.cwd === '/work/app')],
    ['no folder', sessions.filter((r) => r.cwd === undefined)],
  ])('has no folder choice with %s', async (_, list) => {
    const s = await open_history({ commands: { codex_sessions: { result: list } } })
    await s.page.getByTestId('history-session').first().waitFor()
    expect(await s.page.getByTestId('history-cwd-filter').count()).toBe(0)
    await s.close()
  })
})

describe('history transcript', () => {
  it('opens by keyboard, shows bubbles with metrics and cost, and Back keeps the filters without loading again', async () => {
    const s = await open_history()
    await s.page.getByTestId('history-search').fill('fix')
    const list_loads = (await s.calls('codex_sessions')).length
    await s.page.getByTestId('history-session-open').first().focus()
    await s.page.keyboard.press('Enter')
    await s.page.getByTestId('history-transcript').waitFor()
    expect(new Set((await s.calls('codex_session_transcript')).map((c) => JSON.stringify(c.args)))).toEqual(new Set(['{"id":"s-1"}']))
    const bubbles = s.page.getByTestId('history-message')
    expect(await bubbles.evaluateAll((els) => els.map((e) => e.getAttribute('data-role')))).toEqual(['user', 'assistant', 'user', 'assistant'])
    expect(await bubbles.first().innerText()).toContain('The login form\nforgets the e-mail.')
    const metrics = s.page.getByTestId('history-metrics')
    const parts = (n: number) => metrics.nth(n).locator(':scope > *').allInnerTexts()
    expect(await parts(0)).toEqual(['gpt-5.5', '↑ 10,000', '缓存 4000', '↓ 2,000', '(推理 500)', '$0.0092'])
    expect(await parts(1)).toEqual(['↑ 1,000,000', '↓ 100,000', '≈$0.80'])
    expect(await metrics.nth(0).locator('strong').getAttribute('title')).toBe(tx('zh', 'history.costMeteredTip'))
    // The user's bubble is on the right, Codex's on the left, none wider than 85 %.
    const boxes = await bubbles.evaluateAll((els) => els.map((e) => e.getBoundingClientRect()).map((r) => ({ left: r.left, right: r.right, width: r.width })))
    const list = await s.page.getByTestId('history-transcript').boundingBox()
    expect(boxes[0].right).toBeGreaterThan(boxes[1].right)
    expect(boxes[1].left).toBeLessThan(boxes[0].left)
    for (const box of boxes) expect(box.width).toBeLessThanOrEqual(list!.width * 0.85 + 1)
    await s.shot('transcript')

    await s.page.getByTestId('history-back').click()
    expect(await s.page.getByTestId('history-search').inputValue()).toBe('fix')
    expect(await row_titles(s)).toEqual(['fix login form', 'Prefix'])
    expect(await s.calls('codex_sessions')).toHaveLength(list_loads)
    await s.close()
  })

  it.each([
    ['no kept messages', { result: [{ role: 'tool', text: 'ls' }] }],
    ['a refused transcript', { error: 'no such session' }],
    ['something that is not a list', { result: 'oops' }],
  ])('shows the empty transcript for %s', async (name, entry) => {
    const s = await open_history({ commands: { codex_session_transcript: entry } })
    await s.page.getByTestId('history-session-open').first().click()
    await s.page.getByText(tx('zh', 'history.transcriptEmpty')).waitFor()
    if (name === 'no kept messages') await s.shot('transcript-empty')
    await s.close()
  })
})

describe('history export', () => {
  // Today in the page's time zone (the session pins Asia/Shanghai), which differs from this process's
  // for part of every day.
  const date = () => new Intl.DateTimeFormat('en-CA', { timeZone: 'Asia/Shanghai' }).format(new Date()).replaceAll('-', '')

  it('saves the Markdown from a row, verified on disk, and says so', async () => {
    const s = await open_history({ framework: { savePath: '/tmp/out/session.md' } })
    await s.page.getByTestId('history-export-s-3').click()
    await s.page.getByTestId('message-dialog').waitFor()
    expect(await s.page.getByTestId('message-dialog').innerText()).toContain(tx('zh', 'history.exportOk'))
    await s.shot('export-saved')
    expect((await s.framework()).files['/tmp/out/session.md']).toBe(markdown)
    expect(await s.calls('export_session_markdown')).toEqual([{ cmd: 'export_session_markdown', args: { id: 's-3' } }])
    const [save] = await s.calls('plugin:dialog|save')
    // The clock of the page and of the test agree on the day unless the test runs across midnight.
    expect(save.args).toEqual({
      options: { defaultPath: `quarn-session-a-b-c-${date()}.md`, filters: [{ name: 'Markdown', extensions: ['md'] }] },
    })
    await s.page.getByTestId('message-dialog-ok').click()
    await s.close()
  })

  it('reports a write the disk did not keep, from the transcript header', async () => {
    const s = await open_history({ framework: { savePath: '/tmp/out/s.md', writeMode: 'silent' } })
    await s.page.getByTestId('history-session-open').first().click()
    await s.page.getByTestId('history-export-detail').click()
    await s.page.getByTestId('message-dialog').waitFor()
    expect(await s.page.getByTestId('message-dialog').innerText()).toContain(
      tx('zh', 'history.exportFailed', { msg: tx('zh', 'history.exportVerifyFailed') }),
    )
    await s.shot('export-unverified')
    expect((await s.framework()).files).toEqual({})
    await s.close()
  })

  it('reports a refused command with its text', async () => {
    const s = await open_history({ framework: { savePath: '/tmp/out/s.md' }, commands: { export_session_markdown: { error: 'session file gone' } } })
    await s.page.getByTestId('history-export-s-1').click()
    await s.page.getByTestId('message-dialog').waitFor()
    expect(await s.page.getByTestId('message-dialog').innerText()).toContain(tx('zh', 'history.exportFailed', { msg: 'session file gone' }))
    expect(await s.calls('plugin:dialog|save')).toEqual([])
    await s.close()
  })

  it('shows nothing at all when the save dialog is cancelled', async () => {
    const s = await open_history({ framework: { savePath: null } })
    await s.page.getByTestId('history-export-s-1').click()
    await s.page.waitForFunction(() =>
      (window as unknown as { __fakeNative: { calls: Array<{ cmd: string }> } }).__fakeNative.calls.some((c) => c.cmd === 'plugin:dialog|save'),
    )
    // Let any message the page might still raise come up before looking.
    await s.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)))
    expect(await s.page.getByTestId('message-dialog').count()).toBe(0)
    expect(await s.calls('plugin:fs|write_text_file')).toEqual([])
    await s.close()
  })
})

describe.each(['zh', 'en'] as const)('history screenshots (%s)', (lang: Lang) => {
  it.each(['light', 'dark'] as const)('list and transcript, %s', async (scheme: Scheme) => {
    const s = await open_history({ lang, scheme })
    await s.page.getByTestId('history-session').first().waitFor()
    expect(await s.page.getByRole('heading', { level: 1 }).innerText()).toBe(tx(lang, 'history.title'))
    await s.shot('list')
    await s.page.getByTestId('history-session-open').first().click()
    await s.page.getByTestId('history-transcript').waitFor()
    await s.shot('transcript')
    expect(s.errors).toEqual([])
    await s.close()
  })
})
