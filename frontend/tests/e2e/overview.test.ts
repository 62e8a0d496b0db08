// The Overview in chromium: the built page over the fake native side, signed in.
import type { Browser } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { launch_browser, start_built_page } from './browser'
import { hold } from './held-answer'
import { codex_running, type Lang, open_signed_in, type Session, signed_in, tx, unnamed_controls } from './signed-in-page'

let browser: Browser
let built: Awaited<ReturnType<typeof start_built_page>>

beforeAll(async () => {
  ;[browser, built] = await Promise.all([launch_browser(), start_built_page()])
})

afterAll(async () => {
  await Promise.all([browser?.close(), built?.close()])
})

const text = (s: Session, testId: string) => s.page.getByTestId(testId).innerText()
const dot = (s: Session, testId: string) => s.page.getByTestId(testId).locator('[data-status]').first().getAttribute('data-status')

describe.each(['zh', 'en'] as const)('overview (%s)', (lang: Lang) => {
  it.each(['light', 'dark'] as const)('all good: Codex running and the gateway connected (%s)', async (scheme) => {
    const s = await open_signed_in(browser, built.url, signed_in({ gateway_selftest: { result: null } }), { lang, scheme })
    await s.connect()
    const status = s.page.getByTestId('overview-status')
    await status.getByText(tx(lang, 'overview.allGood')).waitFor()
    expect(await status.locator('[data-status]').getAttribute('data-status')).toBe('ok')
    expect(await status.locator('.animate-ping').count()).toBe(1)
    await s.page.getByText(tx(lang, 'overview.heroSub', { count: 4 })).waitFor()
    await status.getByText('Acme Team').waitFor()
    await status.getByText('pro', { exact: true }).waitFor()

    expect(await text(s, 'overview-codex')).toContain('v26.527\n')
    expect(await text(s, 'overview-codex')).not.toContain('v26.527.31326')
    expect(await text(s, 'overview-codex')).toContain(`${tx(lang, 'overview.running')} · ${tx(lang, 'overview.autoUpdateOn')}`)
    expect(await s.page.getByTestId('overview-codex').getByRole('button').count()).toBe(0)
    expect(await text(s, 'overview-gateway')).toContain(tx(lang, 'overview.connected'))
    expect(await text(s, 'overview-gateway')).toContain('https://gw.acme.example/v1')
    expect(await dot(s, 'overview-gateway')).toBe('ok')
    expect(await text(s, 'overview-models')).toContain(tx(lang, 'overview.modelsAvailable', { count: 4 }))
    expect(await text(s, 'overview-models')).toContain('gpt-5-codex · claude-sonnet-4 · gemini-2.5-pro …')
    expect(await text(s, 'overview-enhancements')).toContain(tx(lang, 'overview.enhanceSub', { count: 3 }))
    // Remote rows are a macOS feature.
    expect(await s.page.getByText(tx(lang, 'overview.remoteSection'), { exact: true }).count()).toBe(0)
    const news = s.page.getByTestId('whats-new')
    await news.getByTestId('changelog-entry-0.7.2100').waitFor()
    expect(await news.innerText()).toContain(tx(lang, 'overview.whatsNewUpdateAvailable', { version: '0.7.2100' }))
    expect(await s.page.getByTestId('app-version').innerText()).toBe('quarn v0.7.2035')
    await s.shot(`overview-good-${lang}-${scheme}`)

    // The gateway tile's self-test runs the shell's one self-test and shows its steps.
    const selftest = s.page.getByTestId('overview-selftest')
    expect(await selftest.getAttribute('data-variant')).toBe('brand')
    await selftest.click()
    await s.page.getByTestId('selftest-modal').waitFor()
    expect(await s.calls('gateway_selftest')).toEqual([{ cmd: 'gateway_selftest', args: { adminUrl: 'https://admin.quarn.example', lang } }])
    expect(await selftest.isDisabled()).toBe(true)
    expect(await selftest.innerText()).toBe(tx(lang, 'overview.selftesting'))
    await s.emit('selftest-done', [
      { step: 'gateway', ok: true, http_status: 200, detail: 'https://gw.acme.example/v1' },
      { step: 'responses', ok: false, http_status: 0, detail: 'upstream closed' },
    ])
    await s.page.getByTestId('selftest-modal').getByText('upstream closed').waitFor()
    expect(await selftest.innerText()).toBe(tx(lang, 'overview.selftest'))
    await s.shot(`overview-selftest-${lang}-${scheme}`)
    await s.page.getByTestId('selftest-close').click()

    await s.page.getByTestId('overview-models').getByRole('button', { name: tx(lang, 'overview.viewAll') }).click()
    await s.page.getByRole('heading', { level: 1, name: tx(lang, 'models.title') }).waitFor()
    await s.close()
  })
})

describe('overview header and release notes', () => {
  it('the version button opens the preference view; unreachable notes leave the rest of the view alone', async () => {
    const s = await open_signed_in(browser, built.url, signed_in(), { lang: 'en', changelog: 503 })
    await s.page.getByTestId('whats-new-retry').waitFor()
    expect(await s.page.getByTestId('overview-tiles').isVisible()).toBe(true)
    await s.page.getByTestId('app-version').click()
    await s.page.getByRole('heading', { level: 1, name: tx('en', 'preference.title') }).waitFor()
    await s.close()
  })
})

describe('overview needs attention', () => {
  it('gateway connected but Codex not running', async () => {
    const s = await open_signed_in(browser, built.url, signed_in({ launch_codex: { result: null } }, { codex: { ...codex_running, running: false, auto_update: false } }), {
      lang: 'en',
    })
    await s.connect()
    const status = s.page.getByTestId('overview-status')
    await status.getByText(tx('en', 'overview.needsAttention')).waitFor()
    expect(await status.locator('[data-status]').getAttribute('data-status')).toBe('warn')
    expect(await status.locator('.animate-ping').count()).toBe(0)
    expect(await dot(s, 'overview-codex')).toBe('error')
    expect(await text(s, 'overview-codex')).toContain('Codex not running · auto-update paused')
    const launch = s.page.getByTestId('overview-codex').getByTestId('launch-codex')
    expect(await launch.getAttribute('data-variant')).toBe('brand')
    expect(await s.page.getByTestId('overview-selftest').getAttribute('data-variant')).toBe('outline')
    await s.shot('overview-attention-en-light')
    await launch.click()
    await expect.poll(async () => (await s.calls('launch_codex')).length).toBe(1)
    await s.close()
  })

  it.each<[string, { installed: boolean; version: string | null }, string[]]>([
    ['Codex installed without a version shows "v" alone', { installed: true, version: null }, ['v\n']],
    ['Codex not installed shows the install hint', { installed: false, version: null }, [tx('zh', 'overview.notInstalled'), tx('zh', 'overview.installHint')]],
  ])('%s', async (_, codex, shown) => {
    const s = await open_signed_in(browser, built.url, signed_in({}, { codex: { ...codex, running: false, auto_update: false } }), { lang: 'zh' })
    await s.page.getByText(tx('zh', 'overview.needsAttention')).waitFor()
    if (!codex.installed) {
      // The app root offers the install at once; put it off to see the view.
      await s.page.getByRole('dialog').waitFor()
      await s.page.keyboard.press('Escape')
      await s.page.getByRole('dialog').waitFor({ state: 'detached' })
    }
    await s.page.getByTestId('overview-codex').getByText(shown[0]).first().waitFor()
    for (const part of shown) expect(await text(s, 'overview-codex')).toContain(part)
    expect(await text(s, 'overview-gateway')).toContain(tx('zh', 'overview.disconnected'))
    expect(await dot(s, 'overview-gateway')).toBe('error')
    await s.shot(`overview-codex-${codex.installed ? 'no-version' : 'missing'}-zh-light`)
    if (!codex.installed) {
      // The tile's install button starts the app root's install run, which shows its dialog again.
      await s.page.getByTestId('overview-download-codex').click()
      await s.page.getByRole('dialog').waitFor()
      await expect.poll(async () => (await s.calls('codex_download_preflight')).length).toBe(1)
    } else {
      await s.page.getByTestId('overview-codex').getByTestId('launch-codex').waitFor()
    }
    await s.close()
  })

  it('no models: the count 0 and no names line', async () => {
    const s = await open_signed_in(browser, built.url, signed_in({}, { profile: { ...profileWithout(), models: [] } }), { lang: 'en' })
    await s.connect()
    await s.page.getByText(tx('en', 'overview.heroSub', { count: 0 })).waitFor()
    expect((await text(s, 'overview-models')).split('\n').filter((l) => l.trim() !== '')).toEqual([
      tx('en', 'overview.modelsLabel'),
      tx('en', 'overview.modelsAvailable', { count: 0 }),
      tx('en', 'overview.viewAll'),
    ])
    await s.close()
  })
})

function profileWithout() {
  return { email: 'ada@example.com', workspace: { id: 'ws-team', name: 'Acme Team', kind: 'team' }, workspace_plan: 'pro' }
}

describe.each(['zh', 'en'] as const)('remote rows on macOS (%s)', (lang: Lang) => {
  it('starting the LAN bridge shows it running once the bridge reports so; the relay connects likewise', async () => {
    const s = await open_signed_in(browser, built.url, signed_in({ bridge_start: { result: null }, relay_start: { result: true } }), {
      lang,
      mac: true,
    })
    await s.connect()
    const lan = s.page.getByTestId('overview-lan')
    const cloud = s.page.getByTestId('overview-cloud')
    await lan.getByText(tx(lang, 'overview.lanStopped')).waitFor()
    expect(await cloud.innerText()).toContain('Pro')
    expect(await cloud.innerText()).toContain(tx(lang, 'overview.cloudDisconnected'))
    await cloud.scrollIntoViewIfNeeded()
    await s.shot(`overview-remote-${lang}-light`)
    expect(await unnamed_controls(s.page, 'main')).toEqual([])

    const bridge_calls = async () => (await s.calls()).map((c) => c.cmd).filter((c) => c.startsWith('bridge_'))
    const before = (await bridge_calls()).length
    await s.set('bridge_status', { result: { running: true, url: 'http://192.168.1.20:8787', pair_code: '123456', codex_cdp: true } })
    await lan.getByRole('button', { name: tx(lang, 'overview.start') }).click()
    await lan.getByText(tx(lang, 'overview.lanRunning')).waitFor()
    await lan.getByRole('button', { name: tx(lang, 'overview.stop') }).waitFor()
    expect((await bridge_calls()).slice(before)).toEqual(['bridge_start', 'bridge_status'])
    expect((await s.calls('bridge_start'))[0].args).toEqual({})

    await s.set('relay_status', { result: true })
    await cloud.getByRole('button', { name: tx(lang, 'overview.connect') }).click()
    await cloud.getByText(tx(lang, 'overview.cloudConnected')).waitFor()
    await cloud.getByRole('button', { name: tx(lang, 'overview.disconnect') }).waitFor()
    await s.shot(`overview-remote-on-${lang}-light`)

    // Stopping reads the state back too: the bridge says it still runs, so the row says so.
    await s.set('bridge_stop', { result: null })
    await lan.getByRole('button', { name: tx(lang, 'overview.stop') }).click()
    await expect.poll(async () => (await bridge_calls()).slice(before)).toEqual(['bridge_start', 'bridge_status', 'bridge_stop', 'bridge_status'])
    expect(await lan.innerText()).toContain(tx(lang, 'overview.lanRunning'))
    await s.close()
  })
})

describe('remote rows on macOS: failures', () => {
  it('a failed bridge start leaves the row stopped and logs one line', async () => {
    const s = await open_signed_in(browser, built.url, signed_in(), { lang: 'zh', mac: true })
    const release = await hold(s, 'bridge_start', { error: 'codex restart refused' })
    const lan = s.page.getByTestId('overview-lan')
    const button = lan.getByRole('button', { name: tx('zh', 'overview.start') })
    const reads = (await s.calls('bridge_status')).length
    await button.click()
    await expect.poll(() => button.isDisabled()).toBe(true)
    await release()
    await expect.poll(() => button.isDisabled()).toBe(false)
    expect(s.console.filter((l) => l.startsWith('[overview action] '))).toEqual(['[overview action] bridge_start codex restart refused'])
    expect(await lan.innerText()).toContain(tx('zh', 'overview.lanStopped'))
    expect((await s.calls('bridge_status')).length).toBe(reads)
    await lan.scrollIntoViewIfNeeded()
    await s.shot('overview-lan-failed-zh-light')
    await s.close()
  })

  it('a second click while the bridge still starts sends no second start', async () => {
    const s = await open_signed_in(browser, built.url, signed_in(), { lang: 'zh', mac: true })
    const release = await hold(s, 'bridge_start', { result: null })
    await s.set('bridge_status', { result: { running: true } })
    const lan = s.page.getByTestId('overview-lan')
    // Both clicks land before the page has drawn the row as busy.
    await lan.getByRole('button', { name: tx('zh', 'overview.start') }).evaluate((button: HTMLElement) => {
      button.click()
      button.click()
    })
    await release()
    await lan.getByText(tx('zh', 'overview.lanRunning')).waitFor()
    expect(await s.calls('bridge_start')).toHaveLength(1)
    await s.close()
  })

  it('the record says the bridge runs: the row starts on and offers stop', async () => {
    const s = await open_signed_in(browser, built.url, signed_in({ bridge_status: { result: { running: true } }, relay_status: { result: true } }), {
      lang: 'zh',
      mac: true,
    })
    await s.page.getByTestId('overview-lan').getByText(tx('zh', 'overview.lanRunning')).waitFor()
    await s.page.getByTestId('overview-lan').getByRole('button', { name: tx('zh', 'overview.stop') }).waitFor()
    await s.page.getByTestId('overview-cloud').getByRole('button', { name: tx('zh', 'overview.disconnect') }).waitFor()
    await s.close()
  })
})
