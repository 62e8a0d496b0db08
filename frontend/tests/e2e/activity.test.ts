// The Activity view on the built page in chromium, over the fake native side; the page clock drives the
// refresh cadence and the throttle.
import type { Browser } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { CommandTable } from '../fake-native'
import { launch_browser, start_built_page } from './browser'
import { type Lang, type OpenOptions, open_signed_in, type Scheme, type SignedIn, tx } from './signed-in'

let browser: Browser
let built: Awaited<ReturnType<typeof start_built_page>>

beforeAll(async () => {
  ;[browser, built] = await Promise.all([launch_browser(), start_built_page()])
})

afterAll(async () => {
  await Promise.all([browser?.close(), built?.close()])
})

const records = [
  {
    id: 3,
    type: 'llm.error',
    summary: 'Responses stream closed',
    status: 'failed',
    ts: '2026-03-01T01:58:00Z',
    payload: {
      model: 'gpt-5.5',
      reasoning_effort: 'high',
      conversation_id: 'conv-1',
      gateway_request_id_state: 'unavailable',
      provider: 'quarn',
      failure_stage: 'stream',
      http_status: 'null',
      attempt_state: 'explicit_in_local_error',
      attempt: 2,
      cwd: '/work/app',
    },
    error: 'stream closed before completion',
  },
  {
    id: 2,
    type: 'config.sync',
    summary: 'Codex configuration written',
    status: 'ok',
    ts: '2026-03-01T01:50:00Z',
    payload: { base_url: 'https://gateway.quarn.example/v1', gateway_request_id_state: 'unavailable', gateway_request_id_reason: 'not_an_llm_transport_event', source: 'login' },
  },
  { id: 1, type: 'auth.session', summary: 'Signed in', status: 'ok', ts: '2026-03-01T01:40:00Z', payload: {} },
]

async function open_activity(options: OpenOptions = {}): Promise<SignedIn> {
  const commands: CommandTable = {
    activity_log: { result: records },
    export_activity_audit: { result: '{"records":[]}\n' },
    diagnostic_bundle: { result: null },
    ...options.commands,
  }
  const s = await open_signed_in(browser, built.url, 'activity', { ...options, commands })
  await s.page.getByRole('heading', { level: 1 }).waitFor()
  return s
}

const log_calls = async (s: SignedIn) => (await s.calls('activity_log')).length

describe('activity refresh', () => {
  it('makes no call while hidden, refreshes on becoming visible, then every 20 s', async () => {
    const s = await open_activity({ clock: true, hidden: true })
    await s.page.getByTestId('activity-row').first().waitFor()
    // The dashboard's own load when the shell opened; hidden, the view adds none.
    const start = await log_calls(s)
    await s.page.clock.runFor(45_000)
    expect(await log_calls(s)).toBe(start)
    await s.visibility('visible')
    expect(await log_calls(s)).toBe(start + 1)
    await s.page.clock.runFor(20_000)
    expect(await log_calls(s)).toBe(start + 2)
    await s.visibility('hidden')
    await s.page.clock.runFor(60_000)
    expect(await log_calls(s)).toBe(start + 2)
    await s.close()
  })

  it('throttles a focus within 10 s of the last load, and stops the timer on a detail page', async () => {
    const s = await open_activity({ clock: true })
    await s.page.getByTestId('activity-row').first().waitFor()
    const start = await log_calls(s)
    await s.page.clock.runFor(5_000)
    await s.page.evaluate(() => window.dispatchEvent(new Event('focus')))
    expect(await log_calls(s)).toBe(start)
    await s.page.clock.runFor(6_000)
    await s.page.evaluate(() => window.dispatchEvent(new Event('focus')))
    expect(await log_calls(s)).toBe(start + 1)
    await s.page.getByTestId('activity-row').first().click()
    await s.page.clock.runFor(60_000)
    expect(await log_calls(s)).toBe(start + 1)
    await s.page.getByTestId('activity-detail-back').click()
    // Back on the list a new timer starts; its first request is due, the last load being over 10 s ago.
    await s.page.getByTestId('activity-row').first().waitFor()
    expect(await log_calls(s)).toBe(start + 2)
    await s.close()
  })

  it('joins a running load: Refresh is disabled and reads Refreshing, a focus makes no second call', async () => {
    const s = await open_activity({ clock: true })
    await s.page.getByTestId('activity-row').first().waitFor()
    await s.set('activity_log', { result: records.slice(1), delayMs: 3_000 })
    const start = await log_calls(s)
    const refresh = s.page.getByTestId('activity-refresh')
    await refresh.click()
    expect(await log_calls(s)).toBe(start + 1)
    expect(await refresh.isDisabled()).toBe(true)
    expect(await refresh.innerText()).toBe(tx('zh', 'activity.refreshing'))
    await s.shot('refreshing')
    await refresh.dispatchEvent('click')
    await s.page.evaluate(() => window.dispatchEvent(new Event('focus')))
    await s.page.clock.runFor(1_000)
    expect(await log_calls(s)).toBe(start + 1)
    await s.page.clock.runFor(2_500)
    await s.page.getByTestId('activity-refresh').getByText(tx('zh', 'activity.refresh'), { exact: true }).waitFor()
    expect(await refresh.isDisabled()).toBe(false)
    expect(await s.page.getByTestId('activity-row').count()).toBe(2)
    expect(await log_calls(s)).toBe(start + 1)
    await s.close()
  })

  it('keeps the rows of the last good load and says so in an alert when a refresh fails', async () => {
    const s = await open_activity()
    await s.page.getByTestId('activity-row').first().waitFor()
    await s.set('activity_log', { error: 'activity store locked' })
    await s.page.getByTestId('activity-refresh').click()
    const alert = s.page.getByRole('alert')
    await alert.waitFor()
    expect(await alert.innerText()).toBe(tx('zh', 'activity.refreshFailed'))
    expect(await s.page.getByTestId('activity-row').count()).toBe(3)
    await s.shot('refresh-failed')
    await s.set('activity_log', { result: records.slice(0, 1) })
    await s.page.getByTestId('activity-refresh').click()
    await s.page.getByRole('alert').waitFor({ state: 'detached' })
    expect(await s.page.getByTestId('activity-row').count()).toBe(1)
    await s.close()
  })
})

describe('activity list and detail', () => {
  it('says so when there are no records', async () => {
    const s = await open_activity({ commands: { activity_log: { result: [] } } })
    await s.page.getByText(tx('zh', 'activity.empty')).waitFor()
    await s.shot('empty')
    await s.close()
  })

  it('shows rows with time, kind, summary, detail and status, and opens one by keyboard', async () => {
    const s = await open_activity()
    const rows = s.page.getByTestId('activity-row')
    await rows.first().waitFor()
    expect(await rows.nth(0).innerText()).toContain(tx('zh', 'activity.kind.llmError'))
    expect(await rows.nth(0).innerText()).toContain(tx('zh', 'activity.status.failed'))
    expect(await rows.nth(1).innerText()).toContain('https://gateway.quarn.example/v1')
    expect(await rows.nth(2).innerText()).toContain('auth.session')
    await s.shot('list')
    await rows.nth(0).focus()
    await s.page.keyboard.press('Enter')
    await s.page.getByTestId('activity-detail-back').waitFor()
    const details = await s.page.getByTestId('activity-detail-row').evaluateAll((els) =>
      els.map((e) => [e.getAttribute('data-field'), e.querySelector('dd')?.textContent]),
    )
    expect(details).toEqual([
      ['fieldTime', '2026-03-01T01:58:00Z'],
      ['fieldModel', 'gpt-5.5'],
      ['fieldEffort', 'high'],
      ['fieldConversation', 'conv-1'],
      ['fieldCorrelation', 'conv-1'],
      ['fieldRequestId', tx('zh', 'activity.detail.requestIdUnavailable')],
      ['fieldProvider', 'quarn'],
      ['fieldAttempt', '2'],
      ['fieldFailureStage', 'stream'],
      ['fieldHttpStatus', 'null'],
      ['fieldCwd', '/work/app'],
      ['fieldError', 'stream closed before completion'],
    ])
    await s.shot('detail')
    await s.page.getByTestId('activity-detail-back').click()
    await rows.nth(1).click()
    const fields = await s.page.getByTestId('activity-detail-row').evaluateAll((els) => els.map((e) => e.getAttribute('data-field')))
    expect(fields).toEqual(['fieldTime', 'fieldConversation', 'fieldSource'])
    await s.close()
  })
})

describe('report dialog', () => {
  async function open_report(options: OpenOptions = {}, row = 0) {
    const s = await open_activity(options)
    await s.page.getByTestId('activity-row').nth(row).click()
    await s.page.getByTestId('activity-report-bug').click()
    await s.page.getByTestId('activity-report-modal').waitFor()
    return s
  }
  const text = (s: SignedIn) => s.page.getByTestId('activity-report-text').innerText()

  it('collects the bundle, then copies the whole text; the mail carries the record lines only', async () => {
    const s = await open_report({ framework: { appVersion: '0.7.2035' } })
    await s.page.context().grantPermissions(['clipboard-read', 'clipboard-write'])
    expect(await text(s)).toContain(tx('zh', 'activity.detail.reportCollecting'))
    await s.shot('report-collecting')
    await s.page.waitForFunction(() =>
      (window as unknown as { __fakeNative: { listenerCount: (e: string) => number } }).__fakeNative.listenerCount('diagnostic-bundle-done') > 0,
    )
    await s.emit('diagnostic-bundle-done', '## 网络\nproxy: none')
    await s.page.getByText('proxy: none').waitFor()
    const whole = await text(s)
    expect(whole).toMatch(/^— 诊断信息（自动填充，请勿删除）—\n类型: llm\.error\n/)
    expect(whole).toMatch(/客户端版本: quarn v0\.7\.2035\n\n## 网络\nproxy: none$/)
    await s.shot('report')

    expect(await s.page.getByTestId('activity-report-copy').innerText()).toBe(tx('zh', 'activity.detail.reportCopyAll'))
    await s.page.getByTestId('activity-report-copy').click()
    await s.page.getByTestId('activity-report-copy').getByText(tx('zh', 'activity.detail.reportCopied')).waitFor()
    expect(await s.page.evaluate(() => navigator.clipboard.readText())).toBe(whole)

    await s.page.getByTestId('activity-report-email').click()
    await s.page.waitForFunction(() => ((window as unknown as { __fakeNative: { extras: { framework: { opened: string[] } } } }).__fakeNative.extras.framework.opened.length > 0))
    const [link] = (await s.framework()).opened
    const body = decodeURIComponent(/&body=(.*)$/.exec(link)![1])
    expect(decodeURIComponent(/\?subject=([^&]*)/.exec(link)![1])).toBe('[quarn 问题上报] LLM 失败 · failed')
    expect(body).not.toContain('proxy: none')
    expect(body.endsWith('\n\n— 请描述复现步骤 / 期望行为 —\n')).toBe(true)
    await s.close()
  })

  it('keeps focus inside, and closes on the backdrop but not on a click inside', async () => {
    const s = await open_report()
    for (let n = 0; n < 6; n += 1) {
      await s.page.keyboard.press('Tab')
      expect(await s.page.evaluate(() => !!document.activeElement?.closest('[data-testid="activity-report-modal"]'))).toBe(true)
    }
    await s.page.getByTestId('activity-report-text').click()
    expect(await s.page.getByTestId('activity-report-modal').count()).toBe(1)
    await s.page.mouse.click(5, 5)
    await s.page.getByTestId('activity-report-modal').waitFor({ state: 'detached' })
    expect(await s.listeners('diagnostic-bundle-done')).toBe(0)
    await s.close()
  })

  it('says the diagnostics are unavailable when the run cannot start, and a failed copy says so', async () => {
    const s = await open_report({ commands: { diagnostic_bundle: { error: 'Command diagnostic_bundle not found' } } }, 2)
    await s.page.getByText(tx('zh', 'activity.detail.reportDiagUnavailable')).waitFor()
    expect(await text(s)).toContain('类型: auth.session')
    await s.page.evaluate(() => {
      Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: () => Promise.reject(new Error('denied')) } })
    })
    await s.page.getByTestId('activity-report-copy').click()
    await s.page.getByTestId('activity-report-copy').getByText(tx('zh', 'activity.detail.reportCopyFailed')).waitFor()
    await s.shot('report-unavailable')
    await s.page.getByTestId('activity-report-close').click()
    await s.page.getByTestId('activity-report-modal').waitFor({ state: 'detached' })
    await s.close()
  })
})

describe('audit export', () => {
  it.each([
    ['saved', { savePath: '/tmp/a.json' }, {}, 'activity.exportOk'],
    ['not kept by the disk', { savePath: '/tmp/a.json', writeMode: 'silent' as const }, {}, 'verify'],
    ['refused by the command', { savePath: '/tmp/a.json' }, { export_activity_audit: { error: 'audit store locked' } }, 'refused'],
  ])('%s', async (name, framework, commands, outcome) => {
    const s = await open_activity({ framework, commands })
    await s.page.getByTestId('activity-export').click()
    const box = s.page.getByTestId('message-dialog')
    await box.waitFor()
    const expected =
      outcome === 'verify'
        ? tx('zh', 'activity.exportFailed', { msg: tx('zh', 'activity.exportVerifyFailed') })
        : outcome === 'refused'
          ? tx('zh', 'activity.exportFailed', { msg: 'audit store locked' })
          : tx('zh', outcome)
    expect(await box.innerText()).toContain(expected)
    if (name === 'saved') {
      expect((await s.framework()).files['/tmp/a.json']).toBe('{"records":[]}\n')
      const [save] = await s.calls('plugin:dialog|save')
      expect(save.args).toEqual({
        options: { defaultPath: expect.stringMatching(/^quarn-activity-audit-\d{8}\.json$/), filters: [{ name: 'JSON', extensions: ['json'] }] },
      })
    }
    await s.shot(`export-${name.split(' ')[0]}`)
    await s.close()
  })

  it('shows nothing when the save dialog is cancelled', async () => {
    const s = await open_activity({ framework: { savePath: null } })
    await s.page.getByTestId('activity-export').click()
    await s.page.waitForFunction(() =>
      (window as unknown as { __fakeNative: { calls: Array<{ cmd: string }> } }).__fakeNative.calls.some((c) => c.cmd === 'plugin:dialog|save'),
    )
    await s.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)))
    expect(await s.page.getByTestId('message-dialog').count()).toBe(0)
    await s.close()
  })
})

describe.each(['zh', 'en'] as const)('activity screenshots (%s)', (lang: Lang) => {
  it.each(['light', 'dark'] as const)('list, detail and report, %s', async (scheme: Scheme) => {
    const s = await open_activity({ lang, scheme })
    await s.page.getByTestId('activity-row').first().waitFor()
    expect(await s.page.getByRole('heading', { level: 1 }).innerText()).toBe(tx(lang, 'activity.title'))
    await s.shot('list')
    await s.page.getByTestId('activity-row').first().click()
    await s.shot('detail')
    await s.page.getByTestId('activity-report-bug').click()
    await s.page.waitForFunction(() =>
      (window as unknown as { __fakeNative: { listenerCount: (e: string) => number } }).__fakeNative.listenerCount('diagnostic-bundle-done') > 0,
    )
    await s.emit('diagnostic-bundle-done', lang === 'zh' ? '## 网络\n代理: 无' : '## Network\nproxy: none')
    await s.page.getByTestId('activity-report-text').getByText(lang === 'zh' ? '代理: 无' : 'proxy: none').waitFor()
    await s.shot('report')
    expect(s.errors).toEqual([])
    await s.close()
  })
})
