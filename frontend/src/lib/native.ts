// The page's only caller of the host bridge: plain command calls, event listeners and awaited requests
// answered on a reply event. Every rejection leaves here as a NativeError carrying the failure's text.
import type { BridgeEvent, QuarnIpc, Unlisten } from '@/lib/bridge-types'

/** A failed native call. `message` is the failure text; `value` what the bridge rejected with. */
export class NativeError extends Error {
  readonly value: unknown
  constructor(message: string, value: unknown = message) {
    super(message)
    this.name = 'NativeError'
    this.value = value
  }
}

/** The text form of a rejection: a text as it is, `{message}` by its message, anything else as JSON. */
export function error_text(value: unknown): string {
  if (value instanceof Error) return value.message
  if (typeof value === 'string') return value
  if (value !== null && typeof value === 'object' && typeof (value as { message?: unknown }).message === 'string') {
    return (value as { message: string }).message
  }
  if (value === undefined) return 'undefined'
  try {
    return JSON.stringify(value) ?? String(value)
  } catch {
    return String(value)
  }
}

function as_error(value: unknown): Error {
  return value instanceof Error ? value : new NativeError(error_text(value), value)
}

function bridge(): QuarnIpc {
  const ipc = typeof window === 'undefined' ? undefined : window.__QUARN_IPC__
  if (!ipc) throw new NativeError('native bridge unavailable')
  return ipc
}

/** Calls a command by name; resolves with its JSON result, rejects with a NativeError holding its error text. */
export async function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return (await (args === undefined ? bridge().invoke(cmd) : bridge().invoke(cmd, args))) as T
  } catch (value) {
    throw as_error(value)
  }
}

/**
 * Subscribes to an event sent to any target. Resolves with an unlisten function once the subscription
 * stands; calling it more than once, or after the bridge went away, is harmless.
 */
export async function listen<T = unknown>(event: string, handler: (event: BridgeEvent<T>) => void): Promise<Unlisten> {
  let unlisten: Unlisten
  try {
    unlisten = await bridge().listen(event, handler as (event: BridgeEvent) => void)
  } catch (value) {
    throw as_error(value)
  }
  let done = false
  return () => {
    if (done) return
    done = true
    try {
      unlisten()
    } catch {
      // The listener is gone either way; nothing the caller could do about it.
    }
  }
}

/** The reply of an awaited command (`ReplyEnvelope`). */
export interface ReplyEnvelope<T = unknown> {
  req_id: string
  ok: boolean
  data: T
  error: string | null
}

export const DEFAULT_REPLY_LIMIT_MS = 35_000

/** The awaited commands of the page: their reply events and how long the page waits for them. */
export const awaited_requests = {
  me_profile: { event: 'me-profile-result', limitMs: DEFAULT_REPLY_LIMIT_MS },
  list_workspaces: { event: 'list-workspaces-result', limitMs: DEFAULT_REPLY_LIMIT_MS },
  resync_config: { event: 'resync-config-result', limitMs: DEFAULT_REPLY_LIMIT_MS },
  get_logged_in_user: { event: 'login-status-result', limitMs: 10_000 },
  sync_prefs: { event: 'prefs-sync-result', limitMs: 25_000 },
  report_version: { event: 'version-report-result', limitMs: 20_000 },
  codex_check_update: { event: 'codex-update-check-result', limitMs: 20_000 },
  chatgpt_policy: { event: 'chatgpt-policy-result', limitMs: DEFAULT_REPLY_LIMIT_MS },
  feedback_token: { event: 'feedback-token-result', limitMs: DEFAULT_REPLY_LIMIT_MS },
  voice_sidecar_start: { event: 'voice-sidecar-result', limitMs: 20_000 },
  voice_sidecar_stop: { event: 'voice-sidecar-result', limitMs: 20_000 },
  voice_sidecar_call: { event: 'voice-sidecar-call-result', limitMs: DEFAULT_REPLY_LIMIT_MS },
  voice_sidecar_delete_call: { event: 'voice-sidecar-call-delete-result', limitMs: 10_000 },
} as const satisfies Record<string, { event: string; limitMs: number }>

export type AwaitedCommand = keyof typeof awaited_requests

// Shared by every command and never reset, so two requests in the same millisecond still differ.
let request_counter = 0

function next_request_id(cmd: string): string {
  const id = `${cmd}-${Date.now()}-${request_counter}`
  request_counter += 1
  return id
}

/**
 * Sends an awaited command and waits for its `ReplyEnvelope` on `event`, matched by request id.
 * Rejects with "<cmd> timeout", the reply's error text, "<cmd> failed", or the invoke's own rejection.
 * The listener is in place before the command is sent, so an immediate reply cannot be missed.
 */
export function request_with_reply<T = unknown>(
  cmd: string,
  event: string,
  args: Record<string, unknown> = {},
  limitMs: number = DEFAULT_REPLY_LIMIT_MS,
): Promise<T> {
  const reqId = next_request_id(cmd)
  return new Promise<T>((resolve, reject) => {
    let settled = false
    let unlisten: Unlisten | null = null
    const settle = (outcome: () => void) => {
      if (settled) return
      settled = true
      clearTimeout(timer)
      unlisten?.()
      outcome()
    }
    const timer = setTimeout(() => settle(() => reject(new NativeError(`${cmd} timeout`))), limitMs)

    listen<ReplyEnvelope<T>>(event, ({ payload }) => {
      if (settled || payload?.req_id !== reqId) return
      if (payload.ok === true) {
        settle(() => resolve(payload.data))
        return
      }
      const text = typeof payload.error === 'string' && payload.error !== '' ? payload.error : `${cmd} failed`
      settle(() => reject(new NativeError(text, payload.error)))
    }).then(
      (stop) => {
        unlisten = stop
        if (settled) {
          stop()
          return
        }
        invoke(cmd, { ...args, reqId }).catch((value: unknown) => settle(() => reject(as_error(value))))
      },
      // Without a subscription the command is never sent; the timer ends the call.
      () => {},
    )
  })
}

/** `request_with_reply` with the reply event and limit of the page's table of awaited commands. */
export function request<T = unknown>(cmd: AwaitedCommand, args: Record<string, unknown> = {}): Promise<T> {
  const { event, limitMs } = awaited_requests[cmd]
  return request_with_reply<T>(cmd, event, args, limitMs)
}
