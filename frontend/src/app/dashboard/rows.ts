// Command results into the dashboard's rows: memories, plugin groups and activity records.
import { translate } from '@/i18n'
import type { ActivityRow, MarketplaceGroup, MemoryRow } from './dashboard-data'

/** Seconds or milliseconds since the epoch (milliseconds when above 10^12) as a relative time text. */
export function relative_time(value: unknown, now: number = Date.now()): string {
  const raw = typeof value === 'string' && value.trim() !== '' ? Number(value) : value
  if (typeof raw !== 'number' || !Number.isFinite(raw) || raw === 0) return ''
  const ms = raw > 1e12 ? raw : raw * 1000
  const minutes = Math.floor((now - ms) / 60_000)
  if (minutes < 1) return translate('time.justNow')
  if (minutes < 60) return translate('time.minAgo', { count: minutes })
  const hours = Math.floor(minutes / 60)
  if (hours < 24) return translate('time.hourAgo', { count: hours })
  const days = Math.floor(hours / 24)
  return days === 1 ? translate('time.yesterday') : translate('time.dayAgo', { count: days })
}

function record(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {}
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : ''
}

export function memory_rows(list: unknown, now: number = Date.now()): MemoryRow[] {
  if (!Array.isArray(list)) return []
  return list.map((item) => {
    const m = record(item)
    return {
      thread: text(m.thread_id),
      usage: typeof m.usage_count === 'number' ? m.usage_count : 0,
      when: relative_time(m.generated_at, now),
      summary: text(m.summary),
    }
  })
}

export function group_plugins(list: unknown): MarketplaceGroup[] {
  if (!Array.isArray(list)) return []
  const groups = new Map<string, MarketplaceGroup>()
  for (const item of list) {
    const p = record(item)
    const marketplace = text(p.marketplace)
    let group = groups.get(marketplace)
    if (!group) {
      group = { marketplace, items: [] }
      groups.set(marketplace, group)
    }
    group.items.push({ name: text(p.name), enabled: p.enabled === true })
  }
  return [...groups.values()]
}

const detail_fields: Record<string, string[]> = {
  'llm.message': ['model', 'provider', 'cwd'],
  'llm.error': ['failure_stage', 'provider', 'http_status'],
  'model.test': ['model'],
  'plugin.enable': ['plugin'],
  'skill.download': ['source'],
}

function part(value: unknown): string {
  if (typeof value === 'string') return value
  if (typeof value === 'number' || typeof value === 'boolean') return String(value)
  return ''
}

export function activity_detail(type: string, payload: Record<string, unknown>): string {
  if (type === 'config.sync') return part(payload.base_url) || part(payload.source)
  return (detail_fields[type] ?? [])
    .map((key) => part(payload[key]))
    .filter((p) => p !== '')
    .join(' · ')
}

export function activity_time(ts: unknown, locale?: string): string {
  if (typeof ts !== 'string') return ''
  const date = new Date(ts)
  if (Number.isNaN(date.getTime())) return ts
  return date.toLocaleString(locale, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' })
}

export function activity_rows(list: unknown, locale?: string): ActivityRow[] {
  if (!Array.isArray(list)) return []
  return list.map((item) => {
    const r = record(item)
    const payload = record(r.payload)
    const type = text(r.type)
    const row: ActivityRow = {
      id: part(r.id),
      kind: type,
      summary: text(r.summary),
      status: text(r.status),
      when: activity_time(r.ts, locale),
      detail: activity_detail(type, payload),
      ts: text(r.ts),
      payload,
    }
    if (typeof r.error === 'string') row.error = r.error
    return row
  })
}
