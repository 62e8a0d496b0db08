import { readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import jsQR from 'jsqr'
import type { Browser, Page } from 'playwright-core'
import { PNG } from 'pngjs'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { fake_native_init_script } from '../fake-native'
import { launch_browser, screenshot_dir, start_built_page, start_dev_server } from './browser'

let browser: Browser
let built: Awaited<ReturnType<typeof start_built_page>>
let dev: Awaited<ReturnType<typeof start_dev_server>>

beforeAll(async () => {
  ;[browser, built, dev] = await Promise.all([launch_browser(), start_built_page(), start_dev_server()])
})

afterAll(async () => {
  await Promise.all([browser?.close(), built?.close(), dev?.close()])
})

type Scheme = 'light' | 'dark'

async function open_page(
  url: string,
  options: { scheme?: Scheme; javaScript?: boolean; init?: string; locale?: string } = {},
): Promise<Page> {
  const context = await browser.newContext({
    colorScheme: options.scheme ?? 'light',
    javaScriptEnabled: options.javaScript ?? true,
    viewport: { width: 960, height: 640 },
    locale: options.locale ?? 'zh-CN',
  })
  const page = await context.newPage()
  if (options.init) await page.addInitScript({ content: options.init })
  await page.goto(url, { waitUntil: 'load' })
  return page
}

function decode_qr(png: Buffer): string | null {
  const image = PNG.sync.read(png)
  return jsQR(new Uint8ClampedArray(image.data), image.width, image.height)?.data ?? null
}

/** A computed colour as "rgb(r, g, b)", whatever colour space the engine reports it in. */
const colour_of = (page: Page, selector: string, property: string) =>
  page.$eval(
    selector,
    (el, p) => {
      const context = document.createElement('canvas').getContext('2d')!
      context.fillStyle = getComputedStyle(el).getPropertyValue(p)
      context.fillRect(0, 0, 1, 1)
      const [r, g, b, a] = context.getImageData(0, 0, 1, 1).data
      return a === 0 ? 'transparent' : `rgb(${r}, ${g}, ${b})`
    },
    property,
  )

describe('start panel (built page, before any script)', () => {
  it.each([
    ['zh', 'light'],
    ['zh', 'dark'],
    ['en', 'light'],
    ['en', 'dark'],
  ] as const)('shows both language lines in system colours (%s system, %s)', async (lang, scheme) => {
    const locale = lang === 'zh' ? 'zh-CN' : 'en-US'
    const page = await open_page(`${built.url}/`, { scheme, javaScript: false, locale })
    const panel = page.locator('#quarn-boot-status')
    expect(await panel.getAttribute('role')).toBe('status')
    expect(await panel.getAttribute('aria-live')).toBe('polite')
    expect(await panel.innerText()).toContain('Quarn')
    expect(await panel.innerText()).toContain('Quarn is starting / Quarn 正在启动...')
    const background = await colour_of(page, '#quarn-boot-status', 'background-color')
    if (scheme === 'light') expect(background).toBe('rgb(255, 255, 255)')
    else expect(background).not.toBe('rgb(255, 255, 255)')
    await page.screenshot({ path: join(screenshot_dir, `start-panel-${lang}-${scheme}.png`) })
    await page.context().close()
  })

  it('is replaced by the UI once the script runs, with fonts and images served', async () => {
    const page = await open_page(`${built.url}/`)
    await page.waitForSelector('.brand-logo')
    expect(await page.locator('#quarn-boot-status').count()).toBe(0)
    const faces = await page.evaluate(async () => ({
      sans: (await document.fonts.load('16px "Inter Variable"', 'Quarn')).length,
      mono: (await document.fonts.load('16px "Geist Mono"', 'Quarn')).length,
    }))
    expect(faces.sans).toBeGreaterThan(0)
    expect(faces.mono).toBeGreaterThan(0)
    for (const path of ['/favicon.ico', '/favicon-16x16.png', '/favicon-32x32.png', '/apple-touch-icon.png', '/quarn-mark.svg', '/brand/quarn-horizontal-black.png']) {
      const response = await page.request.get(`${built.url}${path}`)
      expect(response.status(), path).toBe(200)
    }
    await page.context().close()
  })

  it.each([
    ['light', 'rgb(9, 9, 11)'],
    ['dark', 'rgb(250, 250, 250)'],
  ] as const)('draws the logo in the text colour (%s)', async (scheme, colour) => {
    const page = await open_page(`${built.url}/`, { scheme })
    await page.waitForSelector('.brand-logo')
    const [logo, text] = await Promise.all([colour_of(page, '.brand-logo', 'background-color'), colour_of(page, '.brand', 'color')])
    expect(logo).toBe(text)
    expect(logo).toBe(colour)
    await page.locator('.brand').screenshot({ path: join(screenshot_dir, `logo-${scheme}.png`) })
    await page.context().close()
  })

  it('leaves the UI-kit gallery out of the build', () => {
    const files = readdirSync(built.out_dir, { recursive: true }) as string[]
    expect(files.some((f) => f.includes('gallery'))).toBe(false)
    for (const file of files.filter((f) => f.endsWith('.js') || f.endsWith('.html'))) {
      expect(readFileSync(join(built.out_dir, file), 'utf8'), file).not.toContain('gallery-qr')
    }
  })
})

describe('UI-kit gallery (dev server)', () => {
  const QR_VALUE = 'http://192.168.1.20:8777/?code=428913'

  it.each([
    ['zh', 'light', '概览'],
    ['zh', 'dark', '概览'],
    ['en', 'light', 'Overview'],
    ['en', 'dark', 'Overview'],
  ] as const)('renders in %s, %s, and its QR code decodes', async (lang, scheme, heading) => {
    const page = await open_page(`${dev.url}/dev/gallery.html?lang=${lang}&theme=${scheme}`, { scheme })
    await page.waitForSelector('[data-testid="gallery-qr"] svg')
    await page.evaluate(() => document.fonts.ready)
    expect(await page.locator('h1').innerText()).toBe(heading)
    expect(await page.getByText(lang === 'zh' ? '数据接入中，敬请期待' : 'Live data coming soon').count()).toBe(1)
    await page.screenshot({ path: join(screenshot_dir, `gallery-${lang}-${scheme}.png`), fullPage: true })
    const qr = await page.locator('[data-testid="gallery-qr"]').screenshot()
    expect(decode_qr(qr)).toBe(QR_VALUE)
    await page.context().close()
  })

  it.each([
    ['light', 'dark', 'rgb(255, 255, 255)'],
    ['dark', 'light', null],
    ['', 'dark', null],
    ['', 'light', 'rgb(255, 255, 255)'],
  ] as const)('root class %j over a %s system appearance', async (theme, scheme, white) => {
    const page = await open_page(`${dev.url}/dev/gallery.html?theme=${theme}`, { scheme })
    await page.waitForSelector('[data-testid="gallery-qr"] svg')
    const background = await colour_of(page, 'body', 'background-color')
    if (white) expect(background).toBe(white)
    else expect(background).not.toBe('rgb(255, 255, 255)')
    await page.context().close()
  })

  it('gives the accent fill only to the true ARIA states', async () => {
    const page = await open_page(`${dev.url}/dev/gallery.html?theme=light`)
    await page.waitForSelector('nav button')
    const fills = await page.evaluate(() => {
      const make = (attrs: Record<string, string>, variant: string) => {
        const source = document.querySelector(`button[data-variant="${variant}"]`) as HTMLButtonElement
        const copy = source.cloneNode(true) as HTMLButtonElement
        copy.removeAttribute('aria-current')
        copy.removeAttribute('aria-checked')
        for (const [k, v] of Object.entries(attrs)) copy.setAttribute(k, v)
        document.body.append(copy)
        const fill = getComputedStyle(copy).backgroundColor
        copy.remove()
        return fill
      }
      const accent = getComputedStyle(document.documentElement).getPropertyValue('--accent')
      const probe = document.createElement('div')
      probe.style.backgroundColor = accent
      document.body.append(probe)
      const accent_fill = getComputedStyle(probe).backgroundColor
      probe.remove()
      return {
        accent_fill,
        ghost: make({}, 'ghost'),
        ghost_page: make({ 'aria-current': 'page' }, 'ghost'),
        ghost_current: make({ 'aria-current': 'true' }, 'ghost'),
        ghost_pressed: make({ 'aria-pressed': 'true' }, 'ghost'),
        ghost_selected: make({ 'aria-selected': 'true' }, 'ghost'),
        outline_checked: make({ 'aria-checked': 'true' }, 'outline'),
      }
    })
    expect(fills.ghost_page).toBe(fills.ghost)
    expect(fills.ghost).not.toBe(fills.accent_fill)
    expect(fills.ghost_current).toBe(fills.accent_fill)
    expect(fills.ghost_pressed).toBe(fills.accent_fill)
    expect(fills.ghost_selected).toBe(fills.accent_fill)
    expect(fills.outline_checked).toBe(fills.accent_fill)
    await page.context().close()
  })

  it('answers the page through the fake native side installed by the init script', async () => {
    const init = fake_native_init_script({
      me_profile: { reply: 'me-profile-result', data: { email: 'ada@example.com' }, delayMs: 5 },
      codex_status: { error: 'not allowed' },
    })
    const page = await open_page(`${dev.url}/dev/gallery.html`, { init })
    // A string, so the test runner leaves the page's own dynamic import alone.
    const result = (await page.evaluate(`(async () => {
      const native = await import('/src/lib/native.ts')
      const profile = await native.request_with_reply('me_profile', 'me-profile-result', { adminUrl: 'https://x' }, 2000)
      const refused = await native.invoke('codex_status').catch((e) => e.message)
      return { profile, refused, calls: window.__fakeNative.calls }
    })()`)) as { profile: unknown; refused: string; calls: unknown[] }
    expect(result.profile).toEqual({ email: 'ada@example.com' })
    expect(result.refused).toBe('not allowed')
    expect(result.calls).toEqual([
      { cmd: 'me_profile', args: { adminUrl: 'https://x', reqId: expect.stringMatching(/^me_profile-\d+-\d+$/) } },
      { cmd: 'codex_status', args: {} },
    ])
    await page.context().close()
  })
})
