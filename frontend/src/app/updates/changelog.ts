// The release notes on the download server: reading the document, ordering it and picking the texts to show.
import { changelog_url } from '@/lib/settings'
import { compare_versions } from './compare-versions'

export interface ChangelogEntry {
  version: string
  date: string | null
  /** Language tag to its texts, in the document's key order. */
  highlights: Record<string, string[]>
}

export const CHANGELOG_LIMIT_MS = 8000

function is_record(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
}

function entry_list(document: unknown): unknown[] {
  if (Array.isArray(document)) return document
  if (!is_record(document)) return []
  for (const key of ['entries', 'releases', 'items']) {
    const value = document[key]
    if (value === undefined || value === null) continue
    return Array.isArray(value) ? value : []
  }
  return []
}

function read_entry(value: unknown): ChangelogEntry | null {
  if (!is_record(value) || typeof value.version !== 'string') return null
  const version = value.version.trim()
  if (version === '' || !is_record(value.highlights)) return null
  const highlights: Record<string, string[]> = {}
  for (const [lang, list] of Object.entries(value.highlights)) {
    if (!Array.isArray(list)) continue
    const texts = list.filter((item): item is string => typeof item === 'string' && item.trim() !== '')
    if (texts.length > 0) highlights[lang] = texts
  }
  if (Object.keys(highlights).length === 0) return null
  return { version, date: typeof value.date === 'string' ? value.date : null, highlights }
}

/** The valid entries of a parsed document, newest first. */
export function read_changelog(document: unknown): ChangelogEntry[] {
  const entries = entry_list(document)
    .map(read_entry)
    .filter((entry): entry is ChangelogEntry => entry !== null)
  return entries.sort((a, b) => compare_versions(b.version, a.version))
}

/** The highlight key for `language`: the same tag, else the same primary tag, else "en", else the first. */
export function highlight_key(keys: readonly string[], language: string | undefined): string | undefined {
  const lang = (language || 'zh').toLowerCase()
  const primary = lang.split('-')[0]
  return (
    keys.find((key) => key.toLowerCase() === lang) ??
    keys.find((key) => key.toLowerCase().split('-')[0] === primary) ??
    keys.find((key) => key.toLowerCase() === 'en') ??
    keys[0]
  )
}

export function entry_highlights(entry: ChangelogEntry, language: string | undefined): string[] {
  const key = highlight_key(Object.keys(entry.highlights), language)
  return key === undefined ? [] : entry.highlights[key]
}

/** A date in the UI language; a calendar date is read as that day wherever the clock is. */
export function format_entry_date(text: string, language: string | undefined): string {
  const day = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text.trim())
  const date = day ? new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3])) : new Date(text)
  if (Number.isNaN(date.getTime())) return text
  try {
    return new Intl.DateTimeFormat(language || 'zh', { year: 'numeric', month: 'short', day: 'numeric' }).format(date)
  } catch {
    return text
  }
}

export function display_version(version: string): string {
  return version.replace(/^[vV]/, '')
}

export class ChangelogTimeout extends Error {
  constructor() {
    super('changelog timeout')
    this.name = 'ChangelogTimeout'
  }
}

/**
 * Fetches and reads the document. Rejects on a time-out, a status outside 2xx, a body that is not JSON,
 * or when `signal` aborts (the caller went away).
 */
export async function load_changelog(signal: AbortSignal, limitMs: number = CHANGELOG_LIMIT_MS): Promise<ChangelogEntry[]> {
  const request = new AbortController()
  let timed_out = false
  const stop = () => request.abort()
  if (signal.aborted) stop()
  signal.addEventListener('abort', stop)
  const timer = setTimeout(() => {
    timed_out = true
    request.abort()
  }, limitMs)
  try {
    const response = await fetch(changelog_url, { headers: { Accept: 'application/json' }, cache: 'no-store', signal: request.signal })
    if (!response.ok) throw new Error(`HTTP ${response.status}`)
    return read_changelog(JSON.parse(await response.text()))
  } catch (error) {
    throw timed_out ? new ChangelogTimeout() : error
  } finally {
    clearTimeout(timer)
    signal.removeEventListener('abort', stop)
  }
}
