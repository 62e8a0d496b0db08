// A test build's page measures each view switch on its own clock, from the press on the navigation
// item to the first animation frame after the new view committed, and logs one console line per switch
// (the loopback app writes its page's console to stdout). The shipped page builds with the switch off,
// and the minifier drops the measuring.
import { useEffect } from 'react'

declare const __QUARN_VIEW_TIMINGS__: boolean

/** The start of every timing line, so a reader finds them among the page's other console output. */
export const VIEW_TIMING_PREFIX = 'quarn-view-timing'

let pressed: { view: string; at: number } | null = null

/** Notes the moment the item for `view` was pressed; a later press replaces an unfinished one. */
export function mark_navigation(view: string): void {
  if (!__QUARN_VIEW_TIMINGS__) return
  pressed = { view, at: performance.now() }
}

/** The line for a switch to `view` that took `ms`: `quarn-view-timing view=<view> ms=<ms>`. */
export function timing_line(view: string, ms: number): string {
  return `${VIEW_TIMING_PREFIX} view=${view} ms=${ms.toFixed(1)}`
}

/** Logs the switch once the view shown is the one last pressed for; other renders log nothing. */
export function useViewTiming(view: string): void {
  useEffect(() => {
    if (!__QUARN_VIEW_TIMINGS__ || pressed === null || pressed.view !== view) return
    const start = pressed.at
    pressed = null
    requestAnimationFrame(() => console.log(timing_line(view, performance.now() - start)))
  }, [view])
}
