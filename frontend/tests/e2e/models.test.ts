// The Models view in chromium: the built page over the fake native side, signed in; test results are
// sent by the test as the native side's events.
import type { Browser } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { launch_browser, start_built_page } from './browser'
import { codex_running, type Lang, open_signed_in, type OpenOptions, profile, type Session, signed_in, tx, unnamed_controls } from './signed-in-page'

let browser: Browser
let built: Awaited<ReturnType<typeof start_built_page>>

beforeAll(async () => {
  ;[browser, built] = await Promise.all([launch_browser(), start_built_page()])
})

afterAll(async () => {
  await Promise.all([browser?.close(), built?.close()])
})

const ADMIN = 'https://admin.quarn.example'

// Rows as the cache holds them from an earlier start; a profile without a list keeps them.
const catalog = [
  { name: 'gpt-5-codex', provider: 'openai', kind: 'chat', price: '$1.25 / $10' },
  { name: 'claude-sonnet-4', provider: 'anthropic', kind: '', price: '' },
  { name: 'qwen3-coder', provider: 'alibaba', kind: 'code', price: '' },
]
const { models: _, ...profile_without_models } = profile

type Probe = { ok: boolean; latency_ms: number; http_status: number; provider: string | null; upstream_error: string | null; response_id: string | null }
const probe = (over: Partial<Probe> = {}): Probe => ({
  ok: true,
  latency_ms: 412,
  http_status: 200,
  provider: 'openai',
  upstream_error: null,
  response_id: 'resp_9f1',
  ...over,
})

async function open_models(options: OpenOptions & { codex?: typeof codex_running; connected?: boolean; commands?: Parameters<typeof signed_in>[0] } = {}) {
  const s = await open_signed_in(browser, built.url, signed_in(options.commands ?? {}, { codex: options.codex, profile: profile_without_models }), {
    ...options,
    storage: { 'quarn.models.catalog': JSON.stringify(catalog), ...(options.storage ?? {}) },
  })
  if (options.connected ?? true) await s.connect()
  await s.page.getByTestId('nav-models').click()
  await s.page.locator('[data-model-name]').first().waitFor()
  return s
}

const row = (s: Session, model: string) => s.page.locator(`[data-model-name="${model}"]`)
const done = (s: Session, payload: Record<string, unknown>) => s.emit('model-test-done', payload)

async function page_now(s: Session): Promise<number> {
  return s.page.evaluate(() => Date.now())
}

describe.each(['zh', 'en'] as const)('models list (%s)', (lang: Lang) => {
  it.each(['light', 'dark'] as const)('shows each model with its kind, provider and price (%s)', async (scheme) => {
    const s = await open_models({ lang, scheme })
    expect(await s.page.locator('[data-model-name]').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-model-name')))).toEqual(
      catalog.map((m) => m.name),
    )
    await s.page.getByText(tx(lang, 'models.availableCount', { count: 3 })).waitFor()
    const first = await row(s, 'gpt-5-codex').innerText()
    for (const part of ['chat', 'OpenAI', '$1.25 / $10', tx(lang, 'models.priceFootnote')]) expect(first).toContain(part)
    expect(await row(s, 'claude-sonnet-4').innerText()).toContain('Anthropic')
    expect(await row(s, 'claude-sonnet-4').innerText()).not.toContain(tx(lang, 'models.priceFootnote'))
    expect(await row(s, 'qwen3-coder').innerText()).toContain('alibaba')
    expect(await s.page.getByTestId('test-all-models').isEnabled()).toBe(true)
    await s.shot(`models-list-${lang}-${scheme}`)
    await s.close()
  })
})

describe('models testing not allowed', () => {
  it.each<[string, { codex?: typeof codex_running; connected?: boolean }]>([
    ['gateway not connected', { connected: false }],
    ['gateway not connected, Codex not running', { connected: false, codex: { ...codex_running, running: false } }],
  ])('%s: every test button and test-all are disabled with the hint', async (_, options) => {
    const s = await open_models({ lang: 'zh', ...options })
    const buttons = s.page.locator('[data-testid^="probe-test-"]')
    expect(await buttons.count()).toBe(3)
    for (const button of await buttons.all()) {
      expect(await button.isDisabled()).toBe(true)
      expect(await button.getAttribute('title')).toBe(tx('zh', 'models.testDisabled'))
    }
    const all = s.page.getByTestId('test-all-models')
    expect(await all.isDisabled()).toBe(true)
    expect(await all.getAttribute('title')).toBe(tx('zh', 'models.testDisabled'))
    await all.click({ force: true })
    expect(await s.calls('test_model')).toEqual([])
    await s.shot('models-disabled-zh-light')
    await s.close()
  })
})

describe('models without a list', () => {
  it.each<[string, Parameters<typeof signed_in>[0], string, string | null]>([
    ['loading while the profile has not answered', { me_profile: { reply: 'me-profile-result', data: '{}', delayMs: 30_000 } }, 'models-loading', 'status'],
    ['the profile failed', { me_profile: { reply: 'me-profile-result', ok: false, error: 'HTTP 502' } }, 'models-error', 'alert'],
  ])('%s', async (_, commands, testId, role) => {
    const s = await open_signed_in(browser, built.url, signed_in(commands), { lang: 'zh' })
    await s.page.getByTestId('nav-models').click()
    const shown = s.page.getByTestId(testId)
    await shown.waitFor()
    expect(await shown.getAttribute('role')).toBe(role)
    expect(await s.page.getByTestId('test-all-models').count()).toBe(0)
    await s.shot(`models-${testId.replace('models-', '')}-zh-light`)
    await s.close()
  })

  it('an empty list shows the empty state', async () => {
    const s = await open_signed_in(browser, built.url, signed_in({}, { profile: { ...profile, models: [] } }), { lang: 'zh' })
    await s.page.getByTestId('nav-models').click()
    await s.page.getByText(tx('zh', 'models.emptyLabel')).waitFor()
    await s.shot('models-empty-zh-light')
    await s.close()
  })
})

describe('model tests', () => {
  it.each(['zh', 'en'] as const)('test-all starts the tests 300 ms apart; rows follow their own events in any order (%s)', async (lang) => {
    const s = await open_models({ lang, clock: true })
    await s.answerNow('test_model', null)
    await s.page.clock.pauseAt((await page_now(s)) + 1000)
    const started = async () => (await s.calls('test_model')).map((c) => c.args.model)

    await s.page.getByTestId('test-all-models').click()
    await expect.poll(started).toEqual(['gpt-5-codex'])
    expect((await s.calls('test_model'))[0].args).toEqual({ adminUrl: ADMIN, model: 'gpt-5-codex' })
    const all = s.page.getByTestId('test-all-models')
    expect(await all.isDisabled()).toBe(true)
    expect(await all.innerText()).toBe(tx(lang, 'models.testAllRunning'))
    await s.page.clock.runFor(299)
    expect(await started()).toEqual(['gpt-5-codex'])
    await s.page.clock.runFor(1)
    await expect.poll(started).toEqual(['gpt-5-codex', 'claude-sonnet-4'])
    await s.page.clock.runFor(300)
    await expect.poll(started).toEqual(['gpt-5-codex', 'claude-sonnet-4', 'qwen3-coder'])
    expect(await s.page.getByTestId('probe-testing').count()).toBe(3)
    await s.shot(`models-testing-${lang}-light`)

    const efforts = ['minimal', 'low', 'medium', 'high'].map((effort, i) => ({
      effort,
      result: i === 3 ? probe({ ok: false, http_status: 429, upstream_error: 'rate limited' }) : probe({ latency_ms: 300 + i }),
    }))
    await done(s, { model: 'qwen3-coder', ok: false, result: probe({ ok: false, http_status: 502, upstream_error: 'bad gateway' }), efforts, error: null })
    await done(s, { model: 'gpt-5-codex', ok: true, result: probe({ latency_ms: 812 }), efforts: efforts.slice(0, 2), error: null })
    await row(s, 'gpt-5-codex').getByTestId('probe-pass').waitFor()
    expect(await row(s, 'claude-sonnet-4').getByTestId('probe-testing').count()).toBe(1)
    expect(await all.isDisabled()).toBe(true)
    await done(s, { model: 'claude-sonnet-4', ok: false, result: null, efforts: [], error: 'no gateway configuration' })

    const pass = row(s, 'gpt-5-codex').getByTestId('probe-pass')
    expect(await pass.innerText()).toBe('812ms')
    expect(await pass.getAttribute('title')).toBe('openai · resp_9f1')
    expect(await row(s, 'gpt-5-codex').innerText()).toContain('2/2')
    expect(await row(s, 'gpt-5-codex').getByText('2/2').getAttribute('data-variant')).toBe('success')
    const failed = row(s, 'qwen3-coder')
    expect(await failed.getByTestId('probe-fail').innerText()).toBe(tx(lang, 'models.probeUpstream', { status: 502 }))
    expect(await failed.getByText('3/4').getAttribute('data-variant')).toBe('warning')
    const chips = failed.getByTestId('efforts-qwen3-coder').locator('li')
    expect(await chips.allInnerTexts()).toEqual(['minimal\n300ms', 'low\n301ms', 'medium\n302ms', `high\n${tx(lang, 'models.probeUpstream', { status: 429 })}`])
    expect(await chips.nth(3).getAttribute('title')).toBe('rate limited')
    expect(await row(s, 'claude-sonnet-4').getByTestId('probe-fail').innerText()).toBe(tx(lang, 'models.probeFailed'))
    expect(await all.isEnabled()).toBe(true)
    await s.shot(`models-results-${lang}-light`)
    // axe-core keeps time with timers of its own.
    await s.page.clock.resume()
    expect(await unnamed_controls(s.page, 'main')).toEqual([])

    await row(s, 'claude-sonnet-4').getByTestId('probe-fail').click()
    const detail = s.page.getByTestId('probe-detail-claude-sonnet-4')
    expect(await detail.innerText()).toBe('HTTP —\nno gateway configuration')
    await failed.getByTestId('probe-fail').click()
    expect(await s.page.getByTestId('probe-detail-qwen3-coder').innerText()).toBe('HTTP 502\nbad gateway\nid: resp_9f1')
    await s.shot(`models-detail-${lang}-light`)
    await s.close()
  })

  it('a pass shows its badge for two seconds, then the test button again; the line under the row stays', async () => {
    const s = await open_models({ lang: 'zh', clock: true })
    await s.answerNow('test_model', null)
    await s.page.clock.pauseAt((await page_now(s)) + 1000)
    await s.page.getByTestId('probe-test-gpt-5-codex').click()
    await row(s, 'gpt-5-codex').getByTestId('probe-testing').waitFor()
    await done(s, { model: 'gpt-5-codex', ok: true, result: probe({ latency_ms: 95 }), efforts: [], error: null })
    await row(s, 'gpt-5-codex').getByTestId('probe-pass').waitFor()
    await s.page.clock.runFor(1999)
    expect(await row(s, 'gpt-5-codex').getByTestId('probe-pass').count()).toBe(1)
    await s.page.clock.runFor(1)
    await s.page.getByTestId('probe-test-gpt-5-codex').waitFor()
    expect(await row(s, 'gpt-5-codex').getByTestId('probe-pass').count()).toBe(0)
    expect(await s.page.getByTestId('probe-line-gpt-5-codex').innerText()).toBe(`${tx('zh', 'time.justNow')}\n·\n95ms`)
    await s.page.clock.runFor(2 * 60_000)
    // The age is worked out when the row draws; another result elsewhere redraws it.
    await done(s, { model: 'qwen3-coder', ok: false, result: probe({ ok: false, http_status: 0 }), efforts: [], error: null })
    await row(s, 'qwen3-coder').getByTestId('probe-fail').waitFor()
    expect(await s.page.getByTestId('probe-line-gpt-5-codex').innerText()).toContain(tx('zh', 'time.minAgo', { count: 2 }))
    await s.close()
  })

  it('an event for a model not in the list changes nothing; a test that could not be sent fails its row', async () => {
    const s = await open_models({ lang: 'en' })
    const before = await s.page.locator('main').innerText()
    await done(s, { model: 'not-listed', ok: true, result: probe(), efforts: [], error: null })
    await done(s, { model: 'gpt-5-codex', ok: true, result: null, efforts: [], error: null })
    expect(await s.page.locator('main').innerText()).toBe(before)

    // The fake knows no test_model: the invoke fails the way an unknown command does.
    await s.page.getByTestId('probe-test-claude-sonnet-4').click()
    await row(s, 'claude-sonnet-4').getByTestId('probe-fail').click()
    expect(await s.page.getByTestId('probe-detail-claude-sonnet-4').innerText()).toBe('HTTP —\nCommand test_model not found')
    await s.close()
  })
})

describe('models-interaction fixture mode', () => {
  type Record = { event: string; model: string | null; elapsedMs: number; detail: string | null }
  const fixture = { models_interaction_fixture_mode: { result: 'mutation' }, models_interaction_record: { result: null }, test_model: { result: null } }
  const records = async (s: Session) => (await s.calls('models_interaction_record')).map((c) => c.args as unknown as Record)
  const events = async (s: Session) => (await records(s)).map((r) => [r.event, r.model, r.detail])

  it.each([
    ['results for both clicked rows', ['claude-sonnet-4', 'gpt-5-codex'], 'concurrency-routed'],
    ['a result for a row that was not clicked', ['qwen3-coder', 'gpt-5-codex'], 'concurrency-routing-failed'],
  ])('clicks the first two rows itself and records the run: %s', async (_, answered, verdict) => {
    const s = await open_models({ lang: 'en', commands: fixture })
    await expect.poll(async () => (await events(s)).map(([e]) => e)).toContain('interaction-probe')
    expect((await s.calls('test_model')).map((c) => c.args.model)).toEqual(['gpt-5-codex', 'claude-sonnet-4'])
    expect(await s.page.getByTestId('account-menu').count()).toBe(0)
    for (const model of answered) await done(s, { model, ok: true, result: probe(), efforts: [], error: null })
    await expect.poll(async () => (await events(s)).length).toBe(9)
    expect(await events(s)).toEqual([
      ['models-page-ready', null, null],
      ['models-actions-started', null, 'count=2'],
      ['model-action-started', 'gpt-5-codex', null],
      ['model-action-started', 'claude-sonnet-4', null],
      ['loading-visible', null, 'count=2'],
      ['interaction-probe', null, 'account-menu-opened'],
      ['result-event', answered[0], null],
      ['result-event', answered[1], null],
      [verdict, null, 'expected=gpt-5-codex,claude-sonnet-4'],
    ])
    const elapsed = (await records(s)).map((r) => r.elapsedMs)
    for (const [i, ms] of elapsed.entries()) {
      expect(Number.isInteger(ms) && ms >= 0, `elapsedMs ${ms}`).toBe(true)
      if (i > 0) expect(ms).toBeGreaterThanOrEqual(elapsed[i - 1])
    }
    // More results after the verdict are noted but give no second verdict.
    await done(s, { model: 'gpt-5-codex', ok: true, result: probe(), efforts: [], error: null })
    await expect.poll(async () => (await events(s)).length).toBe(10)
    expect((await events(s))[9]).toEqual(['result-event', 'gpt-5-codex', null])
    await s.close()
  })

  it('gives up after 30 seconds when no row can be tested', async () => {
    const s = await open_models({ lang: 'en', clock: true, connected: false, commands: fixture })
    await expect.poll(async () => (await events(s)).map(([e]) => e)).toEqual(['models-page-ready'])
    await s.page.clock.runFor(30_500)
    await expect.poll(async () => (await events(s)).slice(1)).toEqual([['loading-missing', null, 'models-controls-timeout']])
    expect(await s.calls('test_model')).toEqual([])
    await s.close()
  })

  it('does nothing outside the fixture mode', async () => {
    const s = await open_models({ lang: 'en', clock: true, commands: { ...fixture, models_interaction_fixture_mode: { result: null } } })
    await s.page.getByTestId('probe-test-gpt-5-codex').waitFor()
    await s.page.clock.runFor(1_000)
    expect(await s.calls('models_interaction_record')).toEqual([])
    expect(await s.calls('test_model')).toEqual([])
    await s.close()
  })
})
