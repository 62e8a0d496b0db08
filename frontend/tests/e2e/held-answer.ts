// Answers of the fake native side that wait until the test lets them go, so a test sees a waiting state
// for as long as it looks, however slow the machine.
import type { Page } from 'playwright-core'

/** An answer as the fake native side's table gives it: a result, a rejection, or an awaited reply. */
export type HeldAnswer =
  | { result: unknown }
  | { error: unknown }
  | { reply: string; ok?: boolean; data?: unknown; error?: string | null }

/**
 * Holds every call of `cmd` from now on until the returned release answers them all with `answer`. The
 * release resolves once the page has drawn twice after the answers, so what they changed is on screen.
 */
export async function hold(s: { page: Page }, cmd: string, answer: HeldAnswer): Promise<() => Promise<void>> {
  await s.page.evaluate(
    ([c, a]) => {
      type Native = {
        set: (c: string, e: unknown) => void
        reply: (event: string, reqId: string, outcome: { ok: boolean; data?: unknown; error?: string | null }) => void
      }
      const w = window as unknown as { __fakeNative: Native; __held?: Record<string, Array<() => void>> }
      const held = (w.__held ??= {})
      const name = c as string
      const entry = a as HeldAnswer
      held[name] = []
      w.__fakeNative.set(name, (args: Record<string, unknown>) => {
        // An awaited command returns at once; only its reply waits.
        if ('reply' in entry) {
          const ok = entry.ok ?? !('error' in entry)
          held[name].push(() => w.__fakeNative.reply(entry.reply, String(args.reqId ?? ''), { ok, data: entry.data, error: entry.error }))
          return null
        }
        return new Promise((resolve, reject) => held[name].push(() => ('error' in entry ? reject(entry.error) : resolve(entry.result))))
      })
    },
    [cmd, answer] as const,
  )
  return () =>
    s.page.evaluate(async (c) => {
      for (const release of (window as unknown as { __held: Record<string, Array<() => void>> }).__held[c].splice(0)) release()
      await new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)))
    }, cmd)
}
