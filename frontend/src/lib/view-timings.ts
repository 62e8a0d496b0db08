// A test build's page measures what a user waits for on its own clock, from the press on a sidebar item or
// a key to the first animation frame that shows the result, and logs one console line per measurement
// (the loopback app writes its page's console out). The shipped page builds with the switch off, and the
// minifier drops the measuring.
import { type RefObject, useEffect } from 'react'

declare const __QUARN_VIEW_TIMINGS__: boolean

/** The start of every timing line, so a reader finds them among the page's other console output. */
export const VIEW_TIMING_PREFIX = 'quarn-view-timing'

/** A frame this long or longer shows as a stutter. */
const LONG_FRAME_MS = 50
/** Scrolling has ended once no scroll event came for this long. */
const SCROLL_IDLE_MS = 500
/** A wait for something that never shows gives up after about ten seconds of frames. */
const MAX_FRAMES = 600

let pressed: { view: string; at: number } | null = null
let key_at: number | null = null
// Moments of the switch under way, by name, that its timing lines report beside their own time.
const moments = new Map<string, number>()

/** `quarn-view-timing name=<name> ms=<ms>`, then any further `key=value` fields. */
export function timing_line(name: string, ms: number, extra: Record<string, number> = {}): string {
  const fields = Object.entries(extra).map(([key, value]) => ` ${key}=${value}`)
  return `${VIEW_TIMING_PREFIX} name=${name} ms=${ms.toFixed(1)}${fields.join('')}`
}

/** Notes the moment the item for `view` was pressed; a later press replaces an unfinished one. */
export function mark_navigation(view: string): void {
  if (!__QUARN_VIEW_TIMINGS__) return
  pressed = { view, at: performance.now() }
  moments.clear()
}

/** Notes when `name` happened, for the next timing lines that list it. */
export function note_moment(name: string): void {
  if (!__QUARN_VIEW_TIMINGS__) return
  moments.set(name, performance.now())
}

/** When the item for `view` was pressed, while that switch is unfinished; always null in a shipped page. */
export function press_time(view: string): number | null {
  if (!__QUARN_VIEW_TIMINGS__ || pressed === null || pressed.view !== view) return null
  return pressed.at
}

/** Logs the switch once the view shown is the one last pressed for; other renders log nothing. */
export function useViewTiming(view: string): void {
  useEffect(() => {
    const start = press_time(view)
    if (start === null) return
    pressed = null
    requestAnimationFrame(() => console.log(timing_line(view, performance.now() - start)))
  }, [view])
}

/** Logs `name` timed from `start` on the frame after `shown()` first holds, with each noted moment of `also`. */
export function log_when_shown(name: string, start: number, shown: () => boolean, also: readonly string[] = []): void {
  if (!__QUARN_VIEW_TIMINGS__) return
  let frames = 0
  const log = () => {
    const extra: Record<string, number> = {}
    for (const moment of also) {
      const at = moments.get(moment)
      if (at !== undefined) extra[moment] = Math.round((at - start) * 10) / 10
    }
    console.log(timing_line(name, performance.now() - start, extra))
  }
  const check = () => {
    if (shown()) requestAnimationFrame(log)
    else if (++frames < MAX_FRAMES) requestAnimationFrame(check)
  }
  requestAnimationFrame(check)
}

/** Notes a key press in a field whose result `useKeyTiming` times. */
export function mark_key(): void {
  if (!__QUARN_VIEW_TIMINGS__) return
  key_at = performance.now()
}

/** Logs `name` from the last noted key press to the first frame after `result` changed. */
export function useKeyTiming(name: string, result: unknown): void {
  useEffect(() => {
    if (!__QUARN_VIEW_TIMINGS__ || key_at === null) return
    const start = key_at
    key_at = null
    requestAnimationFrame(() => console.log(timing_line(name, performance.now() - start)))
  }, [name, result])
}

/**
 * While `scroller` scrolls, the length of every frame; one line per burst: the longest, the count, the long
 * ones. `present` follows whether the element is in the document, so a scroller shown again is watched too.
 */
export function useScrollFrames(name: string, scroller: RefObject<HTMLElement | null>, present: boolean): void {
  useEffect(() => {
    const element = scroller.current
    if (!__QUARN_VIEW_TIMINGS__ || element === null) return
    let last_scroll = 0
    let frame = 0
    let lengths: number[] = []
    const step = (now: number, previous: number) => {
      lengths.push(now - previous)
      if (now - last_scroll < SCROLL_IDLE_MS) {
        frame = requestAnimationFrame((next) => step(next, now))
        return
      }
      frame = 0
      const longest = Math.max(...lengths)
      const over = lengths.filter((ms) => ms > LONG_FRAME_MS).length
      console.log(timing_line(name, longest, { frames: lengths.length, over50: over }))
      lengths = []
    }
    const on_scroll = () => {
      last_scroll = performance.now()
      if (frame === 0) {
        const started = last_scroll
        frame = requestAnimationFrame((next) => step(next, started))
      }
    }
    element.addEventListener('scroll', on_scroll, { passive: true })
    return () => {
      element.removeEventListener('scroll', on_scroll)
      if (frame !== 0) cancelAnimationFrame(frame)
    }
  }, [name, scroller, present])
}
