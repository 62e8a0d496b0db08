// The History list with 10,000 sessions in chromium, on a production build of the page: open to first
// rows painted, one search keystroke to the filtered list painted, and frames over 50 ms while scrolling.
// Printed beside one 60 Hz frame (16.7 ms); nothing is asserted about speed.
import type { Browser } from 'playwright-core'
import { afterAll, beforeAll, expect, it } from 'vitest'
import { launch_browser, start_built_page } from '../tests/e2e/browser'
import { open_signed_in, tx } from '../tests/e2e/signed-in'

const COUNT = 10_000
const RUNS = Number(process.env.RUNS ?? 3)
const SCROLL_FRAMES = 300

let browser: Browser
let built: Awaited<ReturnType<typeof start_built_page>>

beforeAll(async () => {
  // The test runner's NODE_ENV would otherwise give React's development build.
  process.env.NODE_ENV = 'production'
  ;[browser, built] = await Promise.all([launch_browser(), start_built_page()])
})

afterAll(async () => {
  await Promise.all([browser?.close(), built?.close()])
})

function rows() {
  const words = ['fix', 'login', 'form', 'refactor', 'payments', 'docs', 'release', 'cache', 'retry', 'search']
  return Array.from({ length: COUNT }, (_, n) => ({
    id: `0199a1b2-c3d4-7e5f-8a9b-${String(n).padStart(12, '0')}`,
    thread_name: `${words[n % 10]} ${words[(n * 7) % 10]} #${n}`,
    cwd: `/work/project-${n % 40}`,
    first_ts: new Date(Date.UTC(2026, 1, 1) + n * 60_000).toISOString(),
    last_ts: new Date(Date.UTC(2026, 2, 1) - n * 60_000).toISOString(),
    message_count: (n % 50) + 1,
  }))
}

type KeystrokeFigure = { keystroke: Promise<number> }

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
const fmt = (ms: number) => `${ms.toFixed(1)} ms (${(ms / 16.7).toFixed(1)} frames)`

it('10,000 sessions', async () => {
  const open: number[] = []
  const keystroke: number[] = []
  const long_frames: number[] = []
  const frames: number[] = []
  const worst: number[] = []
  for (let run = 0; run < RUNS; run += 1) {
    const s = await open_signed_in(browser, built.url, 'activity', { commands: { codex_sessions: { result: rows() } } })
    await s.page.getByRole('heading', { level: 1 }).waitFor()
    // From the click on History to the first frame that shows a row.
    open.push(
      await s.page.evaluate((label) => {
        const button = Array.from(document.querySelectorAll('nav button')).find((b) => b.textContent?.trim() === label) as HTMLButtonElement
        return new Promise<number>((resolve) => {
          const start = performance.now()
          const check = () => {
            if (document.querySelector('[data-testid="history-session"]')) requestAnimationFrame(() => resolve(performance.now() - start))
            else requestAnimationFrame(check)
          }
          button.click()
          requestAnimationFrame(check)
        })
      }, tx('zh', 'shell.nav.history')),
    )
    await s.page.getByTestId('history-search').focus()
    // From the key press to the frame after the list changed. The listener and the observer are in
    // place before the key is pressed, or the key can come first and the measurement never ends.
    await s.page.evaluate(() => {
      const list = document.querySelector('[data-testid="history-scroller"] ul')!
      ;(window as unknown as KeystrokeFigure).keystroke = new Promise<number>((resolve) => {
        let start = 0
        document.addEventListener('keydown', () => (start = performance.now()), { once: true, capture: true })
        new MutationObserver((_, observer) => {
          observer.disconnect()
          requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - start)))
        }).observe(list, { childList: true, subtree: true, characterData: true })
      })
    })
    await s.page.keyboard.press('9')
    keystroke.push(await s.page.evaluate(() => (window as unknown as KeystrokeFigure).keystroke))
    await s.page.getByTestId('history-search').fill('')
    await s.page.getByTestId('history-session').first().waitFor()
    // Scrolls the whole list in SCROLL_FRAMES steps, one a frame, recording each frame's length.
    const scrolled = await s.page.evaluate(
      (count) =>
        new Promise<number[]>((resolve) => {
          const scroller = document.querySelector('[data-testid="history-scroller"]') as HTMLElement
          const step_px = (scroller.scrollHeight - scroller.clientHeight) / count
          const lengths: number[] = []
          let last = performance.now()
          const step = (now: number) => {
            lengths.push(now - last)
            last = now
            if (lengths.length > count) return resolve(lengths.slice(1))
            scroller.scrollTop += step_px
            requestAnimationFrame(step)
          }
          requestAnimationFrame(step)
        }),
      SCROLL_FRAMES,
    )
    frames.push(scrolled.length)
    long_frames.push(scrolled.filter((ms) => ms > 50).length)
    worst.push(Math.max(...scrolled))
    expect(await s.page.getByTestId('history-session').count()).toBeLessThan(100)
    await s.close()
  }
  process.stdout.write(
    `[ figures ] chromium, ${COUNT} sessions, median of ${RUNS}: open to first rows painted ${fmt(median(open))}; ` +
      `search keystroke to filtered list painted ${fmt(median(keystroke))}; scrolling: ${median(long_frames)} of ${median(frames)} frames over 50 ms, ` +
      `longest ${fmt(median(worst))}\n  open ${open.map((v) => v.toFixed(1)).join(' ')} | keystroke ${keystroke.map((v) => v.toFixed(1)).join(' ')}\n`,
  )
})
