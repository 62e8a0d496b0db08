// The channel editor, the Memory view and the Usage view in the built page, over the fake native side.
import type { Browser, Locator } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { CommandTable } from '../fake-native'
import { launch_browser, start_built_page } from './browser'
import { hold } from './held-answer'
import { ADMIN, FIXED_NOW, type Lang, open_shell, profile, type Scheme, type Shell, signed_in, tx, unnamed_controls } from './shell-session'

let browser: Browser
let built: Awaited<ReturnType<typeof start_built_page>>

beforeAll(async () => {
  ;[browser, built] = await Promise.all([launch_browser(), start_built_page()])
})

afterAll(async () => {
  await Promise.all([browser?.close(), built?.close()])
})

const STORED_KEY = 'sk-stored-Secret-4f9a1c'
const TYPED_KEY = 'sk-typed-Secret-77d0e2'

const stored_channels = [
  { id: 'ch-b', name: 'Backup', provider: 'deepseek', base_url: 'https://api.deepseek.com', api_key: STORED_KEY, models: ['deepseek-v4-pro'], path: 'direct', priority: 1, fallback_enabled: true, enabled: true },
  { id: 'ch-a', name: 'Main', provider: 'openai', base_url: 'https://api.openai.com/v1', api_key: STORED_KEY, models: ['gpt-5', 'gpt-5-mini'], path: 'gateway', priority: 0, fallback_enabled: true, enabled: true },
]

async function shell(commands: CommandTable, options: { lang?: Lang; scheme?: Scheme } = {}): Promise<Shell> {
  return open_shell(browser, built.url, commands, options)
}

async function done(s: Shell) {
  // Stored and typed keys never reach the console or the drawn page.
  const console_text = s.console.join('\n')
  expect(console_text).not.toContain(STORED_KEY)
  expect(console_text).not.toContain(TYPED_KEY)
  const html = await s.page.content()
  expect(html).not.toContain(STORED_KEY)
  expect(html).not.toContain(TYPED_KEY)
  await s.close()
}

const row_ids = (s: Shell) =>
  s.page.locator('[data-testid^="byok-channel-"]:not([data-testid="byok-channel-list"]):not([data-testid="byok-channel-form"])').evaluateAll((rows) =>
    rows.map((r) => r.getAttribute('data-testid')!.replace('byok-channel-', '')),
  )

async function option_texts(select: Locator): Promise<string[]> {
  return select.locator('option').allInnerTexts()
}

describe('channel editor', () => {
  it.each([
    ['no plan yet', profile({ workspace_plan: undefined }), 'byok-plan-loading', (l: Lang) => tx(l, 'byok.planLoading')],
    ['team', profile({ workspace_plan: 'team' }), 'byok-team-readonly', (l: Lang) => `${tx(l, 'byok.teamManaged')} ${tx(l, 'byok.teamWarning')}`],
    ['enterprise', profile({ workspace_plan: 'Enterprise' }), 'byok-team-readonly', (l: Lang) => `${tx(l, 'byok.teamManaged')} ${tx(l, 'byok.teamWarning')}`],
  ])('shows only a notice for %s and asks for no channels', async (name, profile_text, testId, text) => {
    const s = await shell(signed_in({ list_byok_channels: { result: stored_channels } }, profile_text))
    await s.open('shell.nav.models')
    const notice = s.page.getByTestId(testId)
    await notice.waitFor()
    expect(await notice.innerText()).toBe(text('zh'))
    expect(await s.page.getByTestId('byok-channel-list').count()).toBe(0)
    expect(await s.calls('list_byok_channels')).toEqual([])
    if (name === 'team') await s.shot('byok-team')
    if (name === 'no plan yet') await s.shot('byok-plan-loading')
    await done(s)
  })

  it('on basic offers only the direct route and shows a stored gateway channel as direct', async () => {
    const s = await shell(signed_in({ list_byok_channels: { result: stored_channels } }, profile({ workspace_plan: 'basic' })))
    await s.open('shell.nav.models')
    await s.page.getByTestId('byok-channel-ch-a').waitFor()
    // (The test build runs React's development checks, which mount effects twice.)
    const lists = await s.calls('list_byok_channels')
    expect(lists.length).toBeGreaterThan(0)
    expect(lists.map((c) => c.args)).toEqual(lists.map(() => ({ plan: 'basic' })))
    expect(await row_ids(s)).toEqual(['ch-a', 'ch-b'])
    expect(await s.page.getByTestId('byok-channel-ch-a').innerText()).toContain(tx('zh', 'byok.path_direct'))
    expect(await s.page.getByTestId('byok-channel-ch-a').innerText()).not.toContain(tx('zh', 'byok.path_gateway'))
    await s.page.getByTestId('byok-add-channel').click()
    expect(await option_texts(s.page.getByTestId('byok-path'))).toEqual([tx('zh', 'byok.path_direct')])
    await s.shot('byok-basic')
    await done(s)
  })

  it('on pro lists the stored channels in order with their badges, endpoints and key place', async () => {
    const s = await shell(signed_in({ list_byok_channels: { result: stored_channels } }))
    await s.open('shell.nav.models')
    const main = s.page.getByTestId('byok-channel-ch-a')
    await main.waitFor()
    expect(await row_ids(s)).toEqual(['ch-a', 'ch-b'])
    const first = await main.innerText()
    expect(first).toContain('Main')
    expect(first).toContain(tx('zh', 'byok.path_gateway'))
    expect(first).toContain(tx('zh', 'byok.fallback'))
    expect(first).toContain('gpt-5, gpt-5-mini')
    expect(first).toContain('https://api.openai.com/v1')
    expect(first).toContain(tx('zh', 'byok.gatewayManaged'))
    const last = await s.page.getByTestId('byok-channel-ch-b').innerText()
    expect(last).toContain('keychain')
    // The last row never carries the fallback badge, even with its box checked.
    expect(await s.page.getByTestId('byok-channel-ch-b').getByRole('checkbox').isChecked()).toBe(true)
    expect(last).not.toContain(tx('zh', 'byok.fallback'))
    expect(await s.page.getByTestId('byok-deepseek-warning').innerText()).toBe(tx('zh', 'byok.deepseekWarning'))
    expect(await s.page.getByTestId('byok-channel-list').innerText()).toContain(tx('zh', 'byok.channelCount', { count: 2 }))
    await s.page.getByTestId('byok-add-channel').click()
    expect(await option_texts(s.page.getByTestId('byok-path'))).toEqual([tx('zh', 'byok.path_direct'), tx('zh', 'byok.path_gateway')])
    await s.shot('byok-pro')
    await done(s)
  })

  it('adds a channel from the form, then empties the form', async () => {
    const s = await shell(signed_in({ list_byok_channels: { result: [] } }))
    await s.open('shell.nav.models')
    await s.page.getByText(tx('zh', 'byok.empty')).waitFor()
    await s.shot('byok-empty')
    await s.page.getByTestId('byok-add-channel').click()
    const key = s.page.getByTestId('byok-api-key')
    expect(await key.getAttribute('type')).toBe('password')
    expect(await key.getAttribute('autocomplete')).toBe('new-password')
    await s.page.getByTestId('byok-provider').selectOption('deepseek')
    expect(await s.page.getByTestId('byok-models').inputValue()).toBe('deepseek-v4-flash, deepseek-v4-pro, deepseek-v4-flash-vision-exp')
    expect(await s.page.getByTestId('byok-base-url').inputValue()).toBe('https://api.deepseek.com')
    expect(await s.page.getByTestId('byok-base-url').getAttribute('readonly')).not.toBeNull()
    expect(await s.page.getByTestId('byok-name').getAttribute('placeholder')).toBe('DeepSeek')
    expect(await option_texts(s.page.getByTestId('byok-provider'))).toEqual(['OpenAI', 'DeepSeek', '智谱 GLM', 'Z.ai'])
    await s.page.getByTestId('byok-name').fill('  Work  ')
    await key.fill(TYPED_KEY)
    // While the form is open the typed key lives in the field only, never in the page's markup.
    expect(await key.inputValue()).toBe(TYPED_KEY)
    expect(await s.page.content()).not.toContain(TYPED_KEY)
    await s.page.getByTestId('byok-models').fill('a, b, a, , c')
    await s.shot('byok-form')
    await s.page.getByTestId('byok-confirm-add').click()
    expect(await s.page.getByTestId('byok-channel-form').count()).toBe(0)
    const [id] = await row_ids(s)
    const row = await s.page.getByTestId(`byok-channel-${id}`).innerText()
    expect(row).toContain('Work')
    expect(row).toContain('a, b, c')
    expect(row).toContain('DeepSeek')
    expect(await s.page.getByTestId('byok-deepseek-warning').count()).toBe(1)
    await s.page.getByTestId('byok-add-channel').click()
    expect(await s.page.getByTestId('byok-api-key').inputValue()).toBe('')
    expect(await s.page.getByTestId('byok-name').inputValue()).toBe('')
    expect(await s.page.getByTestId('byok-models').inputValue()).toBe('deepseek-v4-flash, deepseek-v4-pro, deepseek-v4-flash-vision-exp')
    // A typed key is gone once the form is cancelled too.
    await s.page.getByTestId('byok-api-key').fill(TYPED_KEY)
    await s.page.getByRole('button', { name: tx('zh', 'common.cancel') }).click()
    await s.page.getByTestId('byok-add-channel').click()
    expect(await s.page.getByTestId('byok-api-key').inputValue()).toBe('')
    await done(s)
  })

  it.each([
    ['a direct channel without a key', { name: 'N', models: 'm1', key: '', route: 'direct' }, false],
    ['models of only commas and blanks', { name: 'N', models: ' , ,  ', key: 'sk-x', route: 'direct' }, false],
    ['a blank name', { name: '   ', models: 'm1', key: 'sk-x', route: 'direct' }, false],
    ['a gateway channel without a key', { name: 'N', models: 'm1', key: '', route: 'gateway' }, true],
  ])('%s', async (_, form, added) => {
    const s = await shell(signed_in({ list_byok_channels: { result: [] } }), {})
    await s.open('shell.nav.models')
    await s.page.getByText(tx('zh', 'byok.empty')).waitFor()
    await s.page.getByTestId('byok-add-channel').click()
    await s.page.getByTestId('byok-name').fill(form.name)
    await s.page.getByTestId('byok-models').fill(form.models)
    await s.page.getByTestId('byok-api-key').fill(form.key)
    await s.page.getByTestId('byok-path').selectOption(form.route)
    await s.page.getByTestId('byok-confirm-add').click()
    const status = s.page.getByTestId('byok-status')
    if (added) {
      expect((await row_ids(s)).length).toBe(1)
      expect(await status.innerText()).toBe('')
    } else {
      expect(await status.innerText()).toBe(tx('zh', 'byok.formRequired'))
      expect(await s.page.getByTestId('byok-channel-form').count()).toBe(1)
      expect(await row_ids(s)).toEqual([])
      if (form.key === '') await s.shot('byok-form-required')
    }
    await done(s)
  })

  it('reorders and removes rows, with the end buttons disabled', async () => {
    const three = [...stored_channels, { ...stored_channels[0], id: 'ch-c', name: '', priority: 2 }]
    const s = await shell(signed_in({ list_byok_channels: { result: three } }))
    await s.open('shell.nav.models')
    await s.page.getByTestId('byok-channel-ch-c').waitFor()
    expect(await row_ids(s)).toEqual(['ch-a', 'ch-b', 'ch-c'])
    // A blank name shows the provider and the row's place.
    expect(await s.page.getByTestId('byok-channel-ch-c').innerText()).toContain('DeepSeek 3')
    const up = (id: string) => s.page.getByTestId(`byok-channel-${id}`).getByRole('button', { name: tx('zh', 'byok.moveUp') })
    const down = (id: string) => s.page.getByTestId(`byok-channel-${id}`).getByRole('button', { name: tx('zh', 'byok.moveDown') })
    expect(await up('ch-a').isDisabled()).toBe(true)
    expect(await down('ch-c').isDisabled()).toBe(true)
    expect(await down('ch-a').isDisabled()).toBe(false)
    await down('ch-a').click()
    expect(await row_ids(s)).toEqual(['ch-b', 'ch-a', 'ch-c'])
    await up('ch-c').click()
    expect(await row_ids(s)).toEqual(['ch-b', 'ch-c', 'ch-a'])
    expect(await up('ch-b').isDisabled()).toBe(true)
    expect(await down('ch-a').isDisabled()).toBe(true)
    // ch-a is last now: its fallback badge goes, ch-c keeps its own.
    expect(await s.page.getByTestId('byok-channel-ch-a').innerText()).not.toContain(tx('zh', 'byok.fallback'))
    await s.page.getByTestId('byok-channel-ch-c').getByRole('checkbox').uncheck()
    expect(await s.page.getByTestId('byok-channel-ch-c').innerText()).not.toContain(tx('zh', 'byok.fallback'))
    await s.shot('byok-reordered')
    await s.page.getByTestId('byok-remove-ch-b').click()
    expect(await row_ids(s)).toEqual(['ch-c', 'ch-a'])
    expect(await s.calls('save_byok_channels')).toEqual([])
    await done(s)
  })

  it('saves, then applies the list the save returned', async () => {
    const stored_back = [{ ...stored_channels[1], name: 'Main (stored)' }]
    const s = await shell(
      signed_in({
        list_byok_channels: { result: stored_channels },
        apply_byok_channels: { result: { models_written: 2, base_url: 'https://api.openai.com/v1' } },
      }),
    )
    const release = await hold(s, 'save_byok_channels', { result: stored_back })
    await s.open('shell.nav.models')
    await s.page.getByTestId('byok-channel-ch-b').waitFor()
    await s.page.getByTestId('byok-remove-ch-b').click()
    await s.page.getByTestId('byok-save').click()
    await s.page.getByTestId('byok-save').filter({ hasText: tx('zh', 'byok.saving') }).waitFor()
    expect(await s.page.getByTestId('byok-save').isDisabled()).toBe(true)
    expect(await s.page.getByTestId('byok-add-channel').isDisabled()).toBe(true)
    expect(await s.page.getByTestId('byok-remove-ch-a').isDisabled()).toBe(true)
    await release()
    await s.page.getByTestId('byok-status').filter({ hasText: tx('zh', 'byok.saved', { models: 2 }) }).waitFor()
    expect(await s.page.getByTestId('byok-status').getAttribute('role')).toBe('status')
    expect(await s.page.getByTestId('byok-save').innerText()).toBe(tx('zh', 'byok.save'))
    const [save] = await s.calls('save_byok_channels')
    expect(save.args).toEqual({
      plan: 'pro',
      channels: [
        { id: 'ch-a', name: 'Main', provider: 'openai', base_url: 'https://api.openai.com/v1', api_key: STORED_KEY, models: ['gpt-5', 'gpt-5-mini'], path: 'gateway', priority: 0, fallback_enabled: true, enabled: true },
      ],
    })
    expect(await s.calls('apply_byok_channels')).toEqual([{ cmd: 'apply_byok_channels', args: { plan: 'pro', channels: stored_back } }])
    expect(await s.page.getByTestId('byok-channel-ch-a').innerText()).toContain('Main (stored)')
    await s.shot('byok-saved')
    await done(s)
  })

  it.each([
    ['the save', { save_byok_channels: { error: 'BYOK workspace plan has not been confirmed by the server; sync workspace permissions first' } }, 'BYOK workspace plan has not been confirmed by the server; sync workspace permissions first'],
    ['the apply', { save_byok_channels: { result: [] }, apply_byok_channels: { error: 'BYOK channel ch-a 缺少 API key' } }, 'BYOK channel ch-a 缺少 API key'],
  ])('shows the native text when %s fails and keeps the list as edited', async (_, commands, msg) => {
    const s = await shell(signed_in({ list_byok_channels: { result: stored_channels }, ...commands }))
    await s.open('shell.nav.models')
    await s.page.getByTestId('byok-channel-ch-b').waitFor()
    await s.page.getByTestId('byok-channel-ch-a').getByRole('button', { name: tx('zh', 'byok.moveDown') }).click()
    await s.page.getByTestId('byok-save').click()
    await s.page.getByTestId('byok-status').filter({ hasText: tx('zh', 'byok.saveFailed', { msg }) }).waitFor()
    expect(await row_ids(s)).toEqual(['ch-b', 'ch-a'])
    expect(await s.page.getByTestId('byok-save').isDisabled()).toBe(false)
    await s.shot(`byok-save-failed-${_ === 'the save' ? 'save' : 'apply'}`)
    await done(s)
  })

  it('shows the loading line until the stored list answers', async () => {
    const s = await shell(signed_in({}))
    const release = await hold(s, 'list_byok_channels', { result: stored_channels })
    await s.open('shell.nav.models')
    const list = s.page.getByTestId('byok-channel-list')
    await list.getByText(tx('zh', 'common.loading')).waitFor()
    expect(await list.getByText(tx('zh', 'byok.empty')).count()).toBe(0)
    // Saving or adding now would put a list over the stored one.
    expect(await s.page.getByTestId('byok-save').isDisabled()).toBe(true)
    expect(await s.page.getByTestId('byok-add-channel').isDisabled()).toBe(true)
    await s.shot('byok-loading')
    await release()
    await s.page.getByTestId('byok-channel-ch-a').waitFor()
    expect(await list.getByText(tx('zh', 'common.loading')).count()).toBe(0)
    expect(await s.page.getByTestId('byok-save').isDisabled()).toBe(false)
    await done(s)
  })

  it('shows an empty list without a message when the list fails, and offers no save over the unread list', async () => {
    const s = await shell(signed_in({ list_byok_channels: { error: 'BYOK workspace plan has not been confirmed by the server; sync workspace permissions first' } }))
    await s.open('shell.nav.models')
    await s.page.getByText(tx('zh', 'byok.empty')).waitFor()
    expect(await s.page.getByTestId('byok-status').innerText()).toBe('')
    expect(await s.page.getByTestId('byok-save').isDisabled()).toBe(true)
    await done(s)
  })
})

const now_s = Math.floor(FIXED_NOW.getTime() / 1000)
const long_thread = `019b2c4e-thread-${'0123456789abcdef'.repeat(6)}`
const long_summary = `${'The build uses the repository script and pins every dependency; '.repeat(12)}end.`
const memories = [
  { thread_id: '019b-dup', usage_count: 4, generated_at: now_s - 120, summary: 'Prefers small commits with honest messages.' },
  { thread_id: '019b-dup', usage_count: 1, generated_at: now_s - 7200, summary: 'Runs the tests before every push.' },
  { thread_id: long_thread, usage_count: 0, generated_at: now_s - 30, summary: long_summary },
]

describe('memory view', () => {
  it('shows both rows of a duplicated thread, wraps a long summary and keeps the thread id on one line', async () => {
    const s = await shell(signed_in({ codex_memories: { result: memories } }))
    await s.open('shell.nav.memory')
    await s.page.getByTestId('memory-row').first().waitFor()
    const rows = s.page.getByTestId('memory-row')
    expect(await rows.evaluateAll((r) => r.map((e) => e.getAttribute('data-thread')))).toEqual(['019b-dup', '019b-dup', long_thread])
    const first = await rows.nth(0).innerText()
    expect(first).toContain('Prefers small commits with honest messages.')
    expect(first).toContain(tx('zh', 'memoryPage.cite', { count: 4 }))
    expect(first).toContain(tx('zh', 'time.minAgo', { count: 2 }))
    expect(await rows.nth(1).innerText()).toContain('Runs the tests before every push.')
    expect(await rows.nth(1).innerText()).toContain(tx('zh', 'time.hourAgo', { count: 2 }))
    expect(await s.page.getByText(tx('zh', 'memoryPage.on')).count()).toBe(1)
    expect(await rows.nth(0).getByRole('button', { name: tx('zh', 'memoryPage.viewSource') }).isDisabled()).toBe(true)
    const layout = await rows.nth(2).evaluate((row) => {
      const title = row.querySelector('h2') as HTMLElement
      const summary = row.querySelector('p') as HTMLElement
      const card = row.firstElementChild as HTMLElement
      return {
        titleCut: title.scrollWidth > title.clientWidth,
        titleLines: Math.round(title.getBoundingClientRect().height / Number.parseFloat(getComputedStyle(title).lineHeight)),
        summaryFits: summary.scrollWidth <= summary.clientWidth && summary.getBoundingClientRect().right <= card.getBoundingClientRect().right,
        summaryLines: summary.getBoundingClientRect().height / Number.parseFloat(getComputedStyle(summary).lineHeight),
      }
    })
    expect(layout.titleCut).toBe(true)
    expect(layout.titleLines).toBe(1)
    expect(layout.summaryFits).toBe(true)
    expect(layout.summaryLines).toBeGreaterThan(2)
    await s.shot('memory-rows')
    await done(s)
  })

  it.each([
    ['an empty table', { result: [] }],
    ['a missing memories file', { error: 'memories file not found' }],
  ])('shows the empty line for %s with memory on', async (_, entry) => {
    const s = await shell(signed_in({ codex_memories: entry }))
    await s.open('shell.nav.memory')
    await s.page.getByTestId('memory-empty').waitFor()
    expect(await s.page.getByTestId('memory-empty').innerText()).toBe(tx('zh', 'memoryPage.empty'))
    expect(await s.page.getByText(tx('zh', 'memoryPage.on')).count()).toBe(1)
    if (_ === 'an empty table') await s.shot('memory-empty')
    await done(s)
  })
})

interface UsageSetup {
  billing?: Record<string, unknown>
  plan?: string
  kind?: string
  quota?: Record<string, unknown> | null
  lang?: Lang
  scheme?: Scheme
  commands?: CommandTable
}

async function usage_page(setup: UsageSetup): Promise<Shell> {
  const profile_text = profile({
    workspace_plan: setup.plan ?? 'pro',
    workspace: { id: 'ws-me', name: 'Ada', kind: setup.kind ?? 'personal' },
    billing: setup.billing ?? {},
  })
  const s = await shell(signed_in({ org_quota_status: { result: null }, ...setup.commands }, profile_text), { lang: setup.lang, scheme: setup.scheme })
  await s.open('shell.nav.usage')
  await s.page.waitForFunction(() =>
    (window as unknown as { __fakeNative: { calls: Array<{ cmd: string }> } }).__fakeNative.calls.some((c) => c.cmd === 'org_quota_status'),
  )
  if (setup.quota) await s.emit('org-quota-status', JSON.stringify(setup.quota))
  await s.page.getByTestId(setup.quota || setup.billing ? 'usage-central-audit' : 'usage-empty').or(s.page.getByTestId('usage-empty')).first().waitFor()
  return s
}

const section = (s: Shell, id: string) => s.page.getByTestId(id)
const bar = async (s: Shell, within: string) =>
  s.page.getByTestId(within).getByTestId('usage-bar').first().evaluate((b) => ({ width: (b as HTMLElement).style.width, tone: b.getAttribute('data-tone') }))

describe('usage view', () => {
  it('asks for the organisation quota with the admin address once its listener stands, and drops the listener on leaving', async () => {
    const s = await usage_page({ quota: { usedTokens: 1_234_567, capTokens: 10_000_000 } })
    expect(await s.calls('org_quota_status')).toContainEqual({ cmd: 'org_quota_status', args: { adminUrl: ADMIN } })
    await section(s, 'usage-tokens').waitFor()
    expect(await section(s, 'usage-tokens').innerText()).toContain('123.46万')
    await s.open('shell.nav.memory')
    await s.page.getByTestId('memory-empty').waitFor()
    expect(await s.listeners('org-quota-status')).toBe(0)
    await done(s)
  })

  it.each([
    [900_000, true],
    [899_999, false],
  ])('with %i of 1,000,000 tokens used the near-limit warning is %j', async (used, near) => {
    const s = await usage_page({ quota: { usedTokens: used, capTokens: 1_000_000 } })
    const card = section(s, 'usage-org-quota')
    await card.waitFor()
    expect(await card.getAttribute('data-near-limit')).toBe(String(near))
    expect(await s.page.getByTestId('usage-org-near-limit').count()).toBe(near ? 1 : 0)
    expect((await bar(s, 'usage-org-quota')).tone).toBe(near ? 'warning' : 'brand')
    const text = await card.innerText()
    expect(text).toContain(tx('zh', 'usage.orgQuotaUsed', { cap: '100万' }))
    if (near) {
      expect(text).toContain(tx('zh', 'usage.orgQuotaNearLimit'))
      expect(text).toContain(tx('zh', 'usage.orgQuotaRemaining', { value: '10万' }))
      await s.shot('usage-org-near-limit')
    }
    await done(s)
  })

  it.each([
    ['0', { capTokens: 0 }],
    ['negative', { capTokens: -1 }],
    ['absent', {}],
  ])('hides the organisation card for a cap that is %s', async (_, cap) => {
    const s = await usage_page({ quota: { usedTokens: 5, ...cap } })
    await section(s, 'usage-tokens').waitFor()
    expect(await section(s, 'usage-org-quota').count()).toBe(0)
    await done(s)
  })

  it('counts a daily limit of 0 as exceeded at once', async () => {
    const s = await usage_page({ quota: { usedTokens: 0, dailyCostLimitMicros: 0 } })
    await section(s, 'usage-over-limit').waitFor()
    expect(await section(s, 'usage-over-limit').innerText()).toBe(tx('zh', 'usage.overLimit', { period: tx('zh', 'usage.periodDaily') }))
    expect(await bar(s, 'usage-seat-daily')).toEqual({ width: '0%', tone: 'destructive' })
    expect(await section(s, 'usage-seat-daily').innerText()).toContain('$0.00 / $0.00')
    await s.shot('usage-daily-limit-zero')
    await done(s)
  })

  it('names the daily period when both limits are exceeded, and stops the bars at 100 percent', async () => {
    const s = await usage_page({
      quota: { usedTokens: 10, usedCostTodayMicros: 3_000_000, dailyCostLimitMicros: 2_000_000, usedCostMicros: 12_500_000, seatMonthlyCostLimitMicros: 10_000_000 },
    })
    await section(s, 'usage-over-limit').waitFor()
    expect(await section(s, 'usage-over-limit').innerText()).toContain(tx('zh', 'usage.periodDaily'))
    for (const row of ['usage-seat-daily', 'usage-seat-monthly']) {
      expect(await bar(s, row)).toEqual({ width: '100%', tone: 'destructive' })
      expect(await section(s, row).innerText()).toContain(tx('zh', 'usage.seatRemaining', { value: '$0.00' }))
    }
    expect(await section(s, 'usage-seat-monthly').innerText()).toContain('$12.50 / $10.00')
    await s.shot('usage-both-exceeded')
    await done(s)
  })

  it('names the monthly period when only the month is exceeded, with a warning bar for a day at 90 percent', async () => {
    const s = await usage_page({
      quota: { usedTokens: 10, usedCostTodayMicros: 900_000, dailyCostLimitMicros: 1_000_000, usedCostMicros: 5_000_000, seatMonthlyCostLimitMicros: 5_000_000 },
    })
    await section(s, 'usage-over-limit').waitFor()
    expect(await section(s, 'usage-over-limit').innerText()).toContain(tx('zh', 'usage.periodMonthly'))
    expect(await bar(s, 'usage-seat-daily')).toEqual({ width: '90%', tone: 'warning' })
    await done(s)
  })

  it.each([
    ['a personal member', 'pro', 'personal', false],
    ['the tier Team', 'Team', 'personal', true],
    ['an enterprise workspace', 'pro', 'enterprise', true],
  ])('without limits, %s gets the no-limit card: %j', async (_, plan, kind, card) => {
    const s = await usage_page({ plan, kind, billing: { subscription_used_micros: 1_000_000, subscription_quota_micros: 50_000_000 }, quota: { usedTokens: 3 } })
    await section(s, 'usage-tokens').waitFor()
    expect(await section(s, 'usage-seat-limits').count()).toBe(card ? 1 : 0)
    if (card) {
      expect(await section(s, 'usage-seat-no-limit').innerText()).toContain(tx('zh', 'usage.seatNoLimit'))
      expect(await section(s, 'usage-tokens').innerText()).toContain(tx('zh', 'usage.tokensThisPeriodOrg'))
      expect(await section(s, 'usage-central-audit').innerText()).toContain(tx('zh', 'usage.orgAggTitle'))
      expect(await s.page.getByTestId('usage-upgrade').count()).toBe(0)
      await s.shot('usage-team-no-limit')
    } else {
      expect(await section(s, 'usage-tokens').innerText()).toContain(tx('zh', 'usage.tokensThisPeriodPersonal'))
      expect(await section(s, 'usage-central-audit').innerText()).toContain(tx('zh', 'usage.aggTitle'))
    }
    await done(s)
  })

  // Nothing is "left" once the quota is used up: the remainder stops at zero, as on the other cards.
  it('shows no remainder below zero and a full bar for a quota of 50 with 52.5 used', async () => {
    const s = await usage_page({ billing: { subscription_used_micros: 52_500_000, subscription_quota_micros: 50_000_000 } })
    const card = section(s, 'usage-subscription')
    await card.waitFor()
    const text = await card.innerText()
    expect(text).toContain('剩余 $0.0')
    expect(text).not.toContain('$-')
    expect(text).toContain('$52.5')
    expect(text).toContain(tx('zh', 'usage.used', { quota: 50 }))
    // The dashboard leaves the period label empty, so the header reads the bare word.
    expect(text).toContain(tx('zh', 'usage.periodQuota', { period: '' }))
    expect((await bar(s, 'usage-subscription')).width).toBe('100%')
    // No quota answer: no organisation, seat, banner or token cards.
    for (const id of ['usage-org-quota', 'usage-seat-limits', 'usage-over-limit', 'usage-tokens']) expect(await section(s, id).count(), id).toBe(0)
    await s.shot('usage-subscription-over')
    await done(s)
  })

  it('shows the token card for 0 tokens on a page that has content for another reason', async () => {
    const s = await usage_page({ billing: { subscription_used_micros: 1_000_000, subscription_quota_micros: 10_000_000 }, quota: { usedTokens: 0 } })
    await section(s, 'usage-tokens').waitFor()
    expect(await section(s, 'usage-tokens').innerText()).toContain('0')
    await done(s)
  })

  it('ignores a malformed answer and takes a later broadcast', async () => {
    const s = await usage_page({ quota: { usedTokens: 1_000, capTokens: 2_000 } })
    await section(s, 'usage-org-quota').waitFor()
    await s.emit('org-quota-status', '{not json')
    await s.emit('org-quota-status', JSON.stringify({ capTokens: 5 }))
    expect(await section(s, 'usage-org-quota').innerText()).toContain(tx('zh', 'usage.orgQuotaUsed', { cap: '2000' }))
    await s.emit('org-quota-status', JSON.stringify({ usedTokens: 1_900, capTokens: 2_000 }))
    await s.page.getByTestId('usage-org-near-limit').waitFor()
    await done(s)
  })

  it.each([
    ['opens the upgrade page of the console signed in', { console_auth_url: { result: `${ADMIN}/console/once?t=one-time` }, 'plugin:opener|open_url': { result: null } }, true],
    ['ignores a console link that cannot be had', { console_auth_url: { error: 'not signed in' } }, false],
  ])('the upgrade button %s', async (_, commands, opened) => {
    const s = await usage_page({ billing: { subscription_used_micros: 1_000_000, subscription_quota_micros: 10_000_000 }, commands })
    await s.page.getByTestId('usage-upgrade').click()
    await s.page.waitForFunction(() =>
      (window as unknown as { __fakeNative: { calls: Array<{ cmd: string }> } }).__fakeNative.calls.some((c) => c.cmd === 'console_auth_url'),
    )
    expect(await s.calls('console_auth_url')).toEqual([
      { cmd: 'console_auth_url', args: { adminUrl: ADMIN, next: '/workspace/billing?intent=team&utm=client_usage' } },
    ])
    if (opened) {
      await s.page.waitForFunction(() =>
        (window as unknown as { __fakeNative: { calls: Array<{ cmd: string }> } }).__fakeNative.calls.some((c) => c.cmd === 'plugin:opener|open_url'),
      )
      expect((await s.calls('plugin:opener|open_url')).map((c) => c.args)).toEqual([{ url: `${ADMIN}/console/once?t=one-time` }])
    } else {
      expect(await s.calls('plugin:opener|open_url')).toEqual([])
      expect(await s.page.getByRole('alertdialog').or(s.page.getByRole('dialog')).count()).toBe(0)
    }
    await done(s)
  })

  it.each([
    ['nothing used and no answer', null, false],
    ['an answer with a cap and nothing used', { usedTokens: 0, capTokens: 1_000 }, true],
  ])('shows the empty state for %s', async (_, quota, org) => {
    const s = await usage_page({ quota, commands: quota ? {} : { org_quota_status: { error: 'Command org_quota_status not found' } } })
    await section(s, 'usage-empty').waitFor()
    if (org) await section(s, 'usage-org-quota').waitFor()
    expect(await section(s, 'usage-empty').innerText()).toContain(tx('zh', 'usage.emptyLabel'))
    expect(await section(s, 'usage-org-quota').count()).toBe(org ? 1 : 0)
    expect(await section(s, 'usage-central-audit').count()).toBe(0)
    await s.shot(org ? 'usage-empty-with-cap' : 'usage-empty')
    await done(s)
  })
})

const full_usage: UsageSetup = {
  billing: { subscription_used_micros: 12_300_000, subscription_quota_micros: 50_000_000 },
  quota: { usedTokens: 1_234_567, capTokens: 2_000_000, usedCostTodayMicros: 1_500_000, dailyCostLimitMicros: 5_000_000, usedCostMicros: 9_000_000, seatMonthlyCostLimitMicros: 10_000_000 },
}

describe.each([
  ['zh', 'light'],
  ['zh', 'dark'],
  ['en', 'light'],
  ['en', 'dark'],
] as const)('views in %s, %s', (lang, scheme) => {
  it('draws every control with a name', async () => {
    const s = await usage_page({ ...full_usage, lang, scheme, commands: { codex_memories: { result: memories }, list_byok_channels: { result: stored_channels } } })
    await section(s, 'usage-seat-limits').waitFor()
    expect(await section(s, 'usage-tokens').innerText()).toContain(lang === 'zh' ? '123.46万' : '1.23M')
    expect(await unnamed_controls(s.page, 'main')).toEqual([])
    await s.shot('view-usage')

    await s.open('shell.nav.memory')
    await s.page.getByTestId('memory-row').first().waitFor()
    expect(await unnamed_controls(s.page, 'main')).toEqual([])
    await s.shot('view-memory')

    await s.open('shell.nav.models')
    await s.page.getByTestId('byok-channel-ch-a').waitFor()
    await s.page.getByTestId('byok-add-channel').click()
    expect(await unnamed_controls(s.page, 'main')).toEqual([])
    await s.shot('view-byok')
    await done(s)
  })
})
