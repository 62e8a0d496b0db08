// Session rows and transcript messages as the commands give them, and the list's filters.
import type { TurnTokens } from './cost'

export interface SessionRow {
  id: string
  thread_name: string
  cwd?: string | null
  first_ts?: string
  last_ts?: string
  message_count: number
}

export interface TranscriptMessage {
  key: string
  role: 'user' | 'assistant'
  text: string
  ts?: string
  tokens?: TurnTokens
  model?: string
}

export function session_list(value: unknown): SessionRow[] {
  return Array.isArray(value) ? (value as SessionRow[]) : []
}

/** Only the user's and Codex's own messages, keyed by their place among those kept. */
export function transcript_messages(session_id: string, value: unknown): TranscriptMessage[] {
  if (!Array.isArray(value)) return []
  const kept = value.filter(
    (m): m is Omit<TranscriptMessage, 'key'> =>
      m !== null && typeof m === 'object' && (m.role === 'user' || m.role === 'assistant'),
  )
  return kept.map((m, n) => ({ ...m, key: `${session_id}:persisted:${n}` }))
}

/** The distinct non-empty working folders, in ascending text order. */
export function session_folders(sessions: readonly SessionRow[]): string[] {
  const folders = new Set<string>()
  for (const s of sessions) if (typeof s.cwd === 'string' && s.cwd !== '') folders.add(s.cwd)
  return [...folders].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
}

/** The query matches the title only; the folder must match exactly. */
export function filter_sessions(sessions: readonly SessionRow[], query: string, folder: string): SessionRow[] {
  const needle = query.trim().toLowerCase()
  return sessions.filter(
    (s) =>
      (needle === '' || (s.thread_name ?? '').toLowerCase().includes(needle)) && (folder === '' || s.cwd === folder),
  )
}

// Made once: building a formatter costs far more than formatting a row's time with it.
let short_time: Intl.DateTimeFormat | null = null

/** A short local time in the webview's default locale; a time that does not parse stays as it is. */
export function session_time(ts: string | undefined): string {
  if (ts === undefined || ts === null) return ''
  const date = new Date(ts)
  if (Number.isNaN(date.getTime())) return ts
  short_time ??= new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' })
  return short_time.format(date)
}
