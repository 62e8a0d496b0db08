// The feedback widget in a test build whose settings name a widget script that the test serves itself,
// with that script's hash. The widget runs in its sandboxed frame; the test looks inside through the frame.
import { createHash } from 'node:crypto'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import type { Browser, Frame, Page, Route } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { POLICY_FILE } from '../../build-settings'
import { FEEDBACK_FRAME_FILE, FEEDBACK_FRAME_POLICY_FILE, feedback_frame_policy, script_hash } from '../../feedback-frame-build'
import { fake_native_init_script } from '../fake-native'
import { frontend_root, launch_browser, screenshot_dir, start_built_page, take_policy_violations } from './browser'
import { unnamed_controls } from './unnamed-controls'

const SERVICE = 'https://feedback.quarn.example'
const SCRIPT_URL = `${SERVICE}/widget/v1.js`
const OTHER_SCRIPT = 'https://cdn.other.example/tracker.js'

// Stands in for the service's script: works off the queue the frame left, answers "identify" by the token
// ("good" tokens are accepted), draws a panel with a close button on "open", and records what it was asked
// and whether it could reach the page that holds its frame.
const fake_widget = `(() => {
  const calls = (window.__widgetCalls = [])
  const handlers = {}
  const attempt = (probe) => { try { const value = probe(); return value === undefined ? 'undefined' : typeof value } catch (e) { return 'blocked: ' + e.name } }
  window.__reach = {
    parentDocument: attempt(() => window.parent.document),
    parentBridge: attempt(() => window.parent.__QUARN_IPC__),
    topBridge: attempt(() => window.top.__QUARN_IPC__),
    ownBridge: attempt(() => window.__QUARN_IPC__),
    parentFake: attempt(() => window.parent.__fakeNative),
    storage: attempt(() => window.localStorage),
    cookie: attempt(() => document.cookie),
  }
  const later = (fn) => setTimeout(fn, 0)
  function Quackback(command, ...args) {
    calls.push([command, ...args.map((a) => (typeof a === 'function' ? 'handler' : a))])
    if (command === 'on') {
      handlers[args[0]] = args[1]
      if (args[0] === 'ready') later(() => handlers.ready && handlers.ready())
    } else if (command === 'identify') {
      const ok = String(args[0] && args[0].ssoToken).startsWith('good')
      later(() => handlers.identify && handlers.identify(ok ? { success: true } : { success: false, error: 'invalid token' }))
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
    } else if (command === 'destroy') {
      document.getElementById('widget-panel')?.remove()
    }
  }
  const queued = (window.Quackback && window.Quackback.q) || []
  window.Quackback = Quackback
  for (const args of queued) Quackback(...args)
})()
`

const integrity = `sha384-${createHash('sha384').update(fake_widget).digest('base64')}`

let browser: Browser
let built: Awaited<ReturnType<typeof start_built_page>>
let settings_dir: string

beforeAll(async () => {
  settings_dir = mkdtempSync(join(tmpdir(), 'quarn-feedback-settings-'))
  const settings_file = join(settings_dir, 'build-settings.json')
  const shared = JSON.parse(readFileSync(join(frontend_root, '..', 'config', 'build-settings.json'), 'utf8')) as Record<string, unknown>
  writeFileSync(
    settings_file,
    JSON.stringify({ ...shared, feedback_widget_script_url: SCRIPT_URL, feedback_service_url: SERVICE, feedback_widget_integrity: integrity }),
  )
  ;[browser, built] = await Promise.all([
    launch_browser(),
    start_built_page({ settings_file, pages: { harness: join(frontend_root, 'tests', 'pages', 'feedback-harness.html') } }),
  ])
})

afterAll(async () => {
  await Promise.all([browser?.close(), built?.close()])
  rmSync(settings_dir, { recursive: true, force: true })
})

// What the harness page puts on its window.
type HarnessWindow = { __feedback?: { press: (token: string) => void; setOpen: (open: boolean) => void } }

interface Harness {
  page: Page
  requests: string[]
  status: () => Promise<string | null>
  frame: () => Promise<Frame>
  calls: () => Promise<unknown[][]>
  press: (token: string) => Promise<void>
  setOpen: (open: boolean) => Promise<void>
  shot: (name: string) => Promise<void>
  close: () => Promise<void>
}

async function open_harness(options: { script?: string } = {}): Promise<Harness> {
  const context = await browser.newContext({ viewport: { width: 960, height: 720 }, locale: 'zh-CN', timezoneId: 'Asia/Shanghai', colorScheme: 'light' })
  const page = await context.newPage()
  const requests: string[] = []
  await page.route(OTHER_SCRIPT, (route: Route) => {
    requests.push(route.request().url())
    return route.fulfill({ status: 200, headers: { 'content-type': 'text/javascript' }, body: 'window.__otherRan = true' })
  })
  await page.route(`${SERVICE}/**`, async (route: Route) => {
    requests.push(route.request().url())
    if (route.request().url() !== SCRIPT_URL) return route.fulfill({ status: 404, body: '' })
    await route.fulfill({
      status: 200,
      headers: { 'access-control-allow-origin': '*', 'content-type': 'text/javascript' },
      body: options.script ?? fake_widget,
    })
  })
  await page.addInitScript({ content: "localStorage.setItem('quarn_lang', 'zh');" })
  // As the host does: the bridge goes into the top frame only.
  await page.addInitScript({ content: `if (window.top === window) { ${fake_native_init_script({})} }` })
  await page.goto(`${built.url}/tests/pages/feedback-harness.html`, { waitUntil: 'load' })
  await page.waitForFunction(() => (window as unknown as HarnessWindow).__feedback !== undefined)
  const frame = async () => {
    const handle = await page.getByTestId('feedback-widget-frame').elementHandle()
    const content = await handle?.contentFrame()
    if (!content) throw new Error('no feedback frame')
    return content
  }
  return {
    page,
    requests,
    status: () => page.getByTestId('feedback-widget-status').getAttribute('data-status'),
    frame,
    calls: async () => (await frame()).evaluate(() => (window as unknown as { __widgetCalls?: unknown[][] }).__widgetCalls ?? []),
    press: (token) => page.evaluate((t) => (window as unknown as HarnessWindow).__feedback!.press(t), token),
    setOpen: (open) => page.evaluate((o) => (window as unknown as HarnessWindow).__feedback!.setOpen(o), open),
    shot: async (name) => {
      await page.evaluate(() => document.fonts.ready)
      await page.screenshot({ path: join(screenshot_dir, `feedback-${name}-zh-light.png`) })
    },
    close: () => context.close(),
  }
}

const wait_status = (h: Harness, status: string) =>
  h.page.waitForSelector(`[data-testid="feedback-widget-status"][data-status="${status}"]`, { state: 'attached' })

const commands = (calls: unknown[][]) => calls.map((c) => c[0])

describe('feedback widget', () => {
  it('has a frame page of its own, served under its own policy, which the build also hands the native host', async () => {
    const frame_policy = readFileSync(join(built.out_dir, FEEDBACK_FRAME_POLICY_FILE), 'utf8')
    const frame_page = readFileSync(join(built.out_dir, FEEDBACK_FRAME_FILE), 'utf8')
    const inline = /<script>([\s\S]*)<\/script>/.exec(frame_page)?.[1] ?? ''
    expect(frame_policy).toBe(feedback_frame_policy({ script_url: SCRIPT_URL, service_url: SERVICE, integrity }, script_hash(inline)))
    expect(frame_policy).toContain(`script-src ${script_hash(inline)} ${SERVICE};`)
    const page = await browser.newPage()
    const response = await page.goto(`${built.url}/${FEEDBACK_FRAME_FILE}`)
    expect(response?.headers()['content-security-policy']).toBe(frame_policy)
    const app = await page.request.get(`${built.url}/`)
    expect(app.headers()['content-security-policy']).toBe(readFileSync(join(built.out_dir, POLICY_FILE), 'utf8'))
    expect(app.headers()['content-security-policy']).toContain("script-src 'self';")
    await page.context().close()
  })

  it('signs in with the token, then opens the panel once after the service identified the user', async () => {
    const h = await open_harness()
    await h.press('good-token-1')
    await wait_status(h, 'ready')
    const frame = await h.frame()
    await frame.waitForSelector('#widget-panel')
    const calls = await h.calls()
    expect(calls[0]).toEqual(['init', { instanceUrl: SERVICE, launcher: false, identity: { ssoToken: 'good-token-1' } }])
    expect(calls.filter((c) => c[0] === 'on').map((c) => c[1])).toEqual(['identify', 'close', 'ready'])
    expect(calls.find((c) => c[0] === 'identify')).toEqual(['identify', { ssoToken: 'good-token-1' }])
    // Opened before the service answered: "open" goes out once, right after identification.
    expect(commands(calls).filter((c) => c === 'open')).toHaveLength(1)
    expect(commands(calls).indexOf('open')).toBeGreaterThan(commands(calls).indexOf('identify'))
    expect(await h.page.getByTestId('feedback-widget-frame').isVisible()).toBe(true)

    const script = await frame.evaluate(() => {
      const el = document.getElementById('quarn-quackback-sdk') as HTMLScriptElement | null
      return el && { src: el.src, integrity: el.integrity, crossOrigin: el.crossOrigin, async: el.async, inHead: el.parentElement === document.head }
    })
    expect(script).toEqual({ src: SCRIPT_URL, integrity, crossOrigin: 'anonymous', async: true, inHead: true })
    expect(await h.page.locator('#quarn-quackback-sdk').count()).toBe(0)
    await h.shot('open')
    expect(await unnamed_controls(h.page)).toEqual([])
    await h.close()
  })

  it('stays hidden until opened; the close event clears the open flag and a later open sends "open" again', async () => {
    const h = await open_harness()
    await h.press('good-token-2')
    await h.setOpen(false)
    await wait_status(h, 'ready')
    expect(await h.page.getByTestId('feedback-widget-frame').isVisible()).toBe(false)
    expect(commands(await h.calls())).not.toContain('open')
    await h.shot('ready')

    await h.setOpen(true)
    const frame = await h.frame()
    await frame.click('#widget-close')
    await h.page.getByTestId('harness-open').getByText('false').waitFor()
    expect(await h.page.getByTestId('feedback-widget-frame').isVisible()).toBe(false)
    await h.shot('closed')

    await h.setOpen(true)
    await frame.waitForSelector('#widget-panel')
    expect(commands(await h.calls()).filter((c) => c === 'open')).toHaveLength(2)
    await h.close()
  })

  it('a refused token destroys the widget and ends in "error"', async () => {
    const h = await open_harness()
    await h.press('bad-token')
    await wait_status(h, 'error')
    const frame = await h.frame()
    expect(commands(await h.calls())).toContain('destroy')
    expect(commands(await h.calls())).not.toContain('open')
    expect(await frame.evaluate(() => document.getElementById('quarn-quackback-sdk'))).toBeNull()
    expect(await h.page.getByTestId('feedback-widget-frame').isVisible()).toBe(false)
    await h.shot('refused')
    await h.close()
  })

  it('a script that does not match its hash never runs: "error" and no panel', async () => {
    const h = await open_harness({ script: fake_widget.replace('Feedback panel', 'Tampered panel') })
    await h.press('good-token-3')
    await wait_status(h, 'error')
    expect(h.requests).toContain(SCRIPT_URL)
    const frame = await h.frame()
    expect(await frame.evaluate(() => (window as unknown as { __widgetCalls?: unknown }).__widgetCalls ?? null)).toBeNull()
    expect(await frame.evaluate(() => document.getElementById('quarn-quackback-sdk'))).toBeNull()
    expect(await frame.locator('#widget-panel').count()).toBe(0)
    expect(await h.page.getByTestId('feedback-widget-frame').isVisible()).toBe(false)
    await h.shot('wrong-hash')
    await h.close()
  })

  it('the widget script reaches neither the page document nor the bridge, and only the frame holds the token', async () => {
    const h = await open_harness()
    await h.press('good-token-4')
    await wait_status(h, 'ready')
    const frame = await h.frame()
    const reach = await frame.evaluate(() => (window as unknown as { __reach: Record<string, string> }).__reach)
    expect(reach).toEqual({
      parentDocument: 'blocked: SecurityError',
      parentBridge: 'blocked: SecurityError',
      topBridge: 'blocked: SecurityError',
      ownBridge: 'undefined',
      parentFake: 'blocked: SecurityError',
      storage: 'blocked: SecurityError',
      cookie: 'blocked: SecurityError',
    })
    expect(await frame.evaluate(() => window.origin)).toBe('null')

    // A script of a third origin is outside the frame's own policy.
    await frame.evaluate((src) => {
      const other = document.createElement('script')
      other.src = src
      document.head.appendChild(other)
    }, OTHER_SCRIPT)
    await expect.poll(() => take_policy_violations(), { timeout: 5_000 }).toContainEqual(expect.stringContaining(`script-src-elem blocked ${OTHER_SCRIPT}`))
    expect(await frame.evaluate(() => (window as unknown as { __otherRan?: boolean }).__otherRan ?? false)).toBe(false)
    expect(h.requests).not.toContain(OTHER_SCRIPT)
    expect(await h.page.getByTestId('feedback-widget-frame').getAttribute('sandbox')).toBe('allow-scripts allow-popups allow-forms')
    const page_html = await h.page.content()
    expect(page_html).not.toContain('good-token-4')
    expect(await h.page.evaluate(() => typeof (window as unknown as { Quackback?: unknown }).Quackback)).toBe('undefined')
    expect(await h.page.locator('script[src*="feedback.quarn.example"]').count()).toBe(0)
    await h.close()
  })

  it('a new token starts over in a fresh frame; the old frame is gone', async () => {
    const h = await open_harness()
    await h.press('bad-token')
    await wait_status(h, 'error')
    const first = await h.frame()
    await h.press('good-token-5')
    await wait_status(h, 'ready')
    const second = await h.frame()
    expect(second).not.toBe(first)
    expect(first.isDetached()).toBe(true)
    expect(await h.page.getByTestId('feedback-widget-frame').count()).toBe(1)
    expect((await h.calls())[0]).toEqual(['init', { instanceUrl: SERVICE, launcher: false, identity: { ssoToken: 'good-token-5' } }])
    await h.close()
  })
})
