// A stand-in for the native host's side of the page bridge (`window.__QUARN_IPC__`), answering like the
// dispatcher: plain results, rejections with the raw error value, and awaited commands that return null
// and broadcast a ReplyEnvelope carrying the caller's reqId.
//
// `install_fake_native` must stay self-contained (no value imports, no module-level helpers): Playwright's
// init script runs its source text inside the page. Type-only imports vanish when compiled.

import type { BridgeEvent, QuarnIpc } from '../../src/lib/bridge-types'

export type CommandHandler = (args: Record<string, unknown>, native: FakeNative) => unknown

/** How a command answers. Functions serve Vitest; the object forms also survive being sent into a page. */
export type CommandEntry =
  | CommandHandler
  | { result: unknown; delayMs?: number }
  | { error: unknown; delayMs?: number }
  | { reply: string; ok?: boolean; data?: unknown; error?: string | null; delayMs?: number }

export type CommandTable = Record<string, CommandEntry>

export interface FakeNativeOptions {
  /** Subscriptions fail (as when the host's event layer is unavailable). */
  listenFails?: boolean
}

export interface CallRecord {
  cmd: string
  args: Record<string, unknown>
}

export interface FakeNative {
  ipc: QuarnIpc
  calls: CallRecord[]
  commands: CommandTable
  /** State that extensions keep (files, opened URLs...), under a name of their own. */
  extras: Record<string, unknown>
  set(cmd: string, entry: CommandEntry): void
  /** Broadcasts an event to every listener of it, as the host does for all windows. */
  emit(event: string, payload: unknown): void
  /** Sends the ReplyEnvelope of an awaited request. */
  reply(event: string, reqId: string, outcome: { ok: boolean; data?: unknown; error?: string | null }): void
  listenerCount(event: string): number
  callsOf(cmd: string): CallRecord[]
}

export function install_fake_native(target: object, table: CommandTable = {}, options: FakeNativeOptions = {}): FakeNative {
  const listeners = new Map<string, Set<(event: BridgeEvent) => void>>()
  let next_event_id = 0
  const later = (ms: number | undefined, run: () => void) => {
    setTimeout(run, ms ?? 0)
  }

  const native: FakeNative = {
    calls: [],
    commands: { ...table },
    extras: {},
    set(cmd, entry) {
      native.commands[cmd] = entry
    },
    emit(event, payload) {
      const set = listeners.get(event)
      if (!set) return
      for (const handler of [...set]) handler({ event, id: next_event_id++, payload })
    },
    reply(event, reqId, outcome) {
      native.emit(event, {
        req_id: reqId,
        ok: outcome.ok,
        data: outcome.ok ? (outcome.data ?? null) : null,
        error: outcome.ok ? null : (outcome.error ?? null),
      })
    },
    listenerCount(event) {
      return listeners.get(event)?.size ?? 0
    },
    callsOf(cmd) {
      return native.calls.filter((call) => call.cmd === cmd)
    },
    ipc: {
      invoke(cmd, args) {
        const given = args ?? {}
        native.calls.push({ cmd, args: given })
        const entry = native.commands[cmd]
        if (entry === undefined) return Promise.reject(`Command ${cmd} not found`)
        if (typeof entry === 'function') {
          try {
            return Promise.resolve(entry(given, native))
          } catch (value) {
            return Promise.reject(value)
          }
        }
        if ('reply' in entry) {
          const reqId = String(given.reqId ?? '')
          const ok = entry.ok ?? !('error' in entry)
          later(entry.delayMs, () => native.reply(entry.reply, reqId, { ok, data: entry.data, error: entry.error }))
          return Promise.resolve(null)
        }
        return new Promise((resolve, reject) => {
          later(entry.delayMs, () => ('error' in entry ? reject(entry.error) : resolve(entry.result)))
        })
      },
      listen(event, handler) {
        if (options.listenFails) return Promise.reject('event subscription unavailable')
        let set = listeners.get(event)
        if (!set) {
          set = new Set()
          listeners.set(event, set)
        }
        // Wrap so that the same handler listening twice gets two independent subscriptions.
        const entry = (e: BridgeEvent) => handler(e)
        set.add(entry)
        return Promise.resolve(() => {
          listeners.get(event)?.delete(entry)
        })
      },
    },
  }

  const win = target as { __QUARN_IPC__?: unknown; __fakeNative?: unknown }
  win.__QUARN_IPC__ = native.ipc
  win.__fakeNative = native
  return native
}

/**
 * Adds behaviour beyond a table (a file system, scripted events) to a fake. Like `install_fake_native` it
 * must be self-contained: in a page it runs from its source text, with a JSON config.
 */
export type FakeExtension<C = any> = (native: FakeNative, config: C) => void

export interface ExtensionUse<C = any> {
  extension: FakeExtension<C>
  config?: C
}

/** Applies extensions to a fake made in this process (Vitest). */
export function extend_fake_native(native: FakeNative, uses: ExtensionUse[]): FakeNative {
  for (const use of uses) use.extension(native, use.config ?? {})
  return native
}

/** The init-script text that installs the fake in a page before any of its scripts run. */
export function fake_native_init_script(table: CommandTable = {}, options: FakeNativeOptions = {}, uses: ExtensionUse[] = []): string {
  for (const [cmd, entry] of Object.entries(table)) {
    if (typeof entry === 'function') throw new Error(`fake native in a page: ${cmd} needs a serialisable entry`)
  }
  const extensions = uses.map((use) => `(${use.extension.toString()})(native, ${JSON.stringify(use.config ?? {})});`).join('\n')
  return `(function () { const native = (${install_fake_native.toString()})(window, ${JSON.stringify(table)}, ${JSON.stringify(options)});\n${extensions}\n})();`
}
