// The native host's boot watchdog (src/shell/boot_script.js) in a real browser with a fake clock: the
// script is injected before the page's own scripts, as the host does, with a stand-in bridge that
// records every reported stage across reloads.
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import type { Browser, Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { launch_browser } from './browser'

const boot_script = readFileSync(fileURLToPath(new URL('../../../src/shell/boot_script.js', import.meta.url)), 'utf8')

const page_with_root = '<!doctype html><html><body><div id="root"><p>loading</p></div></body></html>'
const page_with_errors =
  '<!doctype html><html><body><div id="root"></div><script>' +
  "Promise.reject(new RangeError('x')); Promise.reject('plain text');" +
  "</script><script>throw new TypeError('secret text that must not travel')</script></body></html>"
const page_without_root = '<!doctype html><html><body><div id="app"></div></body></html>'

const bridge_stand_in = `
  window.__QUARN_IPC__ = {
    invoke: function (cmd, args) {
      window.__record_stage(cmd, args)
      return Promise.resolve(null)
    },
  }`

let browser: Browser

beforeAll(async () => {
  browser = await launch_browser()
})

afterAll(async () => {
  await browser?.close()
})

interface Opened {
  page: Page
  stages: { stage: string; detail: string | null }[]
  loads: () => number
}

// Session storage that refuses every use, as a webview with storage switched off does.
const storage_refused = `
  Object.defineProperty(window, 'sessionStorage', {
    get: function () {
      throw new DOMException('The operation is insecure.', 'SecurityError')
    },
  })`

async function open(
  html: string,
  options: { locale?: string; bridge?: boolean; before?: string } = {},
): Promise<Opened> {
  const context = await browser.newContext({ locale: options.locale ?? 'en-US' })
  const page = await context.newPage()
  const stages: Opened['stages'] = []
  let loads = 0
  await page.exposeFunction('__record_stage', (cmd: string, args: { stage: string; detail: string | null }) => {
    if (cmd === 'webview_boot_event') stages.push({ stage: args.stage, detail: args.detail })
  })
  await page.clock.install({ time: new Date('2026-01-01T00:00:00Z') })
  if (options.bridge ?? true) await page.addInitScript({ content: bridge_stand_in })
  if (options.before) await page.addInitScript({ content: options.before })
  await page.addInitScript({ content: boot_script })
  await page.route('http://quarn.test/**', (route) =>
    route.fulfill({ status: 200, contentType: 'text/html', body: html }),
  )
  page.on('load', () => {
    loads += 1
  })
  await page.goto('http://quarn.test/index.html', { waitUntil: 'load' })
  return { page, stages, loads: () => loads }
}

const names = (o: Opened) => o.stages.map((s) => s.stage)

async function run_and_reload(o: Opened, ms: number): Promise<void> {
  const reloaded = o.page.waitForEvent('load')
  await o.page.clock.runFor(ms)
  await reloaded
}

async function until_stage(o: Opened, stage: string, count = 1): Promise<void> {
  for (let i = 0; i < 200 && names(o).filter((s) => s === stage).length < count; i++) {
    await new Promise((r) => setTimeout(r, 10))
  }
  expect(names(o).filter((s) => s === stage).length).toBeGreaterThanOrEqual(count)
}

describe('boot watchdog', () => {
  it('reloads once after 12 s, then shows the failure panel in the browser language', async () => {
    const o = await open(page_with_root)
    await until_stage(o, 'dom-ready')
    // The clock also moves with real time, so the margins here are generous.
    await o.page.clock.runFor(10_000)
    expect(names(o)).not.toContain('boot-reload')
    await run_and_reload(o, 2_500)
    await until_stage(o, 'dom-ready', 2)
    expect(await o.page.evaluate(() => sessionStorage.getItem('quarn.webview.boot-retried'))).toBe('1')
    await o.page.clock.runFor(12_000)
    await until_stage(o, 'boot-timeout')
    expect(names(o)).toEqual(['script-injected', 'dom-ready', 'boot-reload', 'script-injected', 'dom-ready', 'boot-timeout'])
    const panel = o.page.locator('#root > main#quarn-boot-status')
    expect(await panel.getAttribute('role')).toBe('alert')
    expect(await panel.getAttribute('aria-live')).toBe('assertive')
    expect(await panel.innerText()).toContain('Quarn')
    expect(await panel.innerText()).toContain('Quarn could not finish starting.')
    expect(await o.page.locator('#root').evaluate((r) => r.children.length)).toBe(1)
    const button = panel.locator('button')
    expect(await button.innerText()).toBe('Reload')
    expect(await button.getAttribute('type')).toBe('button')
    expect(o.loads()).toBe(2)
    await o.page.context().close()
  })

  it('reloads only once and shows the panel when session storage refuses the marker', async () => {
    const o = await open(page_with_root, { before: storage_refused })
    await until_stage(o, 'dom-ready')
    await run_and_reload(o, 12_000)
    await until_stage(o, 'dom-ready', 2)
    await o.page.clock.runFor(12_000)
    await until_stage(o, 'boot-timeout')
    expect(names(o).filter((s) => s === 'boot-reload')).toHaveLength(1)
    expect(await o.page.locator('#quarn-boot-status').count()).toBe(1)
    expect(o.loads()).toBe(2)
    // Its button starts a full new cycle: the marker in the window's name goes too.
    const reloaded = o.page.waitForEvent('load')
    await o.page.locator('#quarn-boot-status button').click()
    await reloaded
    await until_stage(o, 'dom-ready', 3)
    await run_and_reload(o, 12_000)
    expect(names(o).filter((s) => s === 'boot-reload')).toHaveLength(2)
    await o.page.context().close()
  })

  it('reports dom-ready before script-injected once the document has loaded', async () => {
    const o = await open(page_with_root)
    await until_stage(o, 'script-injected')
    await until_stage(o, 'dom-ready')
    // Injected at document start, the document is still loading: script-injected comes first.
    expect(names(o).slice(0, 2)).toEqual(['script-injected', 'dom-ready'])
    o.stages.length = 0
    await o.page.evaluate(() => {
      delete (window as { __QUARN_BOOT__?: unknown }).__QUARN_BOOT__
    })
    await o.page.evaluate(boot_script)
    expect(names(o)).toEqual(['dom-ready', 'script-injected'])
    await o.page.context().close()
  })

  it('shows the panel in Chinese for a zh browser, and its button starts a full new cycle', async () => {
    const o = await open(page_with_root, { locale: 'zh-CN' })
    await until_stage(o, 'dom-ready')
    await run_and_reload(o, 12_000)
    await until_stage(o, 'dom-ready', 2)
    await o.page.clock.runFor(12_000)
    await until_stage(o, 'boot-timeout')
    const panel = o.page.locator('#quarn-boot-status')
    expect(await panel.innerText()).toContain('Quarn 未能完成启动。')
    expect(await panel.locator('button').innerText()).toBe('重新加载')
    const reloaded = o.page.waitForEvent('load')
    await panel.locator('button').click()
    await reloaded
    await until_stage(o, 'user-reload')
    expect(await o.page.evaluate(() => sessionStorage.getItem('quarn.webview.boot-retried'))).toBeNull()
    await until_stage(o, 'dom-ready', 3)
    await run_and_reload(o, 12_000)  // the automatic reload happens again
    expect(names(o).filter((s) => s === 'boot-reload')).toHaveLength(2)
    await o.page.context().close()
  })

  it('ignores ready with another kind; ready with login stops the timer and clears the marker', async () => {
    const o = await open(page_with_root)
    await until_stage(o, 'dom-ready')
    await o.page.evaluate(() => window.__QUARN_BOOT__?.ready('settings' as 'login'))
    expect(await o.page.evaluate(() => document.documentElement.dataset.quarnReady)).toBeUndefined()
    await run_and_reload(o, 12_000)
    expect(names(o)).toContain('boot-reload')
    await until_stage(o, 'dom-ready', 2)
    await o.page.evaluate(() => window.__QUARN_BOOT__?.ready('login'))
    expect(o.stages.at(-1)).toEqual({ stage: 'ui-ready', detail: 'login' })
    expect(await o.page.evaluate(() => document.documentElement.dataset.quarnReady)).toBe('1')
    expect(await o.page.evaluate(() => sessionStorage.getItem('quarn.webview.boot-retried'))).toBeNull()
    await o.page.clock.runFor(60_000)
    expect(names(o)).not.toContain('boot-timeout')
    expect(await o.page.locator('#quarn-boot-status').count()).toBe(0)
    expect(o.loads()).toBe(2)
    await o.page.context().close()
  })

  it('shows no panel without a mount element, only the time-out', async () => {
    const o = await open(page_without_root)
    await until_stage(o, 'dom-ready')
    await run_and_reload(o, 12_000)
    await until_stage(o, 'dom-ready', 2)
    await o.page.clock.runFor(12_000)
    await until_stage(o, 'boot-timeout')
    expect(await o.page.locator('#quarn-boot-status').count()).toBe(0)
    await o.page.context().close()
  })

  it('reports uncaught errors and unhandled rejections by class or type name', async () => {
    const o = await open(page_with_errors)
    await until_stage(o, 'dom-ready')
    await o.page.clock.runFor(10)
    await until_stage(o, 'unhandled-rejection', 2)
    await until_stage(o, 'script-error')
    expect(o.stages).toContainEqual({ stage: 'script-error', detail: 'TypeError' })
    expect(o.stages).toContainEqual({ stage: 'unhandled-rejection', detail: 'RangeError' })
    expect(o.stages).toContainEqual({ stage: 'unhandled-rejection', detail: 'string' })
    await o.page.context().close()
  })

  it('keeps working when the bridge is missing', async () => {
    const o = await open(page_with_root, { bridge: false })
    expect(await o.page.evaluate(() => typeof window.__QUARN_BOOT__?.report)).toBe('function')
    await o.page.evaluate(() => window.__QUARN_BOOT__?.report('dom-ready'))
    await run_and_reload(o, 12_000)
    await o.page.clock.runFor(12_000)
    expect(await o.page.locator('#quarn-boot-status').count()).toBe(1)
    expect(o.stages).toEqual([])
    await o.page.context().close()
  })
})
