// Answers of the fake native side that wait until the test lets them go, so a test sees a waiting state
// for as long as it looks, however slow the machine.
import type { Page } from 'playwright-core'

/** An answer as the fake native side's table gives it: a result, a rejection, or an awaited reply. */
export type HeldAnswer =
  | { result: unknown }
  | { error: unknown }
  | { reply: string; ok?: boolean; data?: unknown; error?: string | null }

// Runs inside the page (self-contained): every later call of `cmd` waits in `window.__held[cmd]`.
function install_hold([cmd, answer]: readonly [string, HeldAnswer]) {
  type Native = {
    set: (c: string, e: unknown) => void
    reply: (event: string, reqId: string, outcome: { ok: boolean; data?: unknown; error?: string | null }) => void
  }
  const w = window as unknown as { __fakeNative: Native; __held?: Record<string, Array<() => void>> }
  const held = (w.__held ??= {})
  held[cmd] = []
  w.__fakeNative.set(cmd, (args: Record<string, unknown>) => {
    // An awaited command returns at once; only its reply waits.
    if ('reply' in answer) {
      const ok = answer.ok ?? !('error' in answer)
      held[cmd].push(() => w.__fakeNative.reply(answer.reply, String(args.reqId ?? ''), { ok, data: answer.data, error: answer.error }))
      return null
    }
    return new Promise((resolve, reject) => held[cmd].push(() => ('error' in answer ? reject(answer.error) : resolve(answer.result))))
  })
}

/** An init script that holds `cmd` from the page's start, for a command the page calls as it loads. */
export function hold_script(cmd: string, answer: HeldAnswer): string {
  return `(${install_hold.toString()})(${JSON.stringify([cmd, answer])})`
}

/**
 * Waits for a held call of `cmd`, answers every held one, and resolves once the page has drawn twice
 * after, so what the answers changed is on screen.
 */
export async function release_held(s: { page: Page }, cmd: string): Promise<void> {
  await s.page.waitForFunction((c) => ((window as unknown as { __held?: Record<string, unknown[]> }).__held?.[c]?.length ?? 0) > 0, cmd)
  await s.page.evaluate(async (c) => {
    for (const release of (window as unknown as { __held: Record<string, Array<() => void>> }).__held[c].splice(0)) release()
    await new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)))
  }, cmd)
}

/** Holds every call of `cmd` from now on; the returned function releases them as `release_held` does. */
export async function hold(s: { page: Page }, cmd: string, answer: HeldAnswer): Promise<() => Promise<void>> {
  await s.page.evaluate(install_hold, [cmd, answer] as const)
  return () => release_held(s, cmd)
}
