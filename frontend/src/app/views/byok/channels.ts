// Bring-your-own-key channels as the page holds them and as the native side stores them, and the one
// normalisation every list goes through (after each edit, before saving, and on every list from the native side).
import { type ByokPlan, type ByokProviderId, type ByokRoute, forced_route, is_provider_id, provider_of } from './providers'

export interface PageByokChannel {
  id: string
  name: string
  provider: ByokProviderId
  baseUrl: string
  apiKey: string
  models: string[]
  path: ByokRoute
  priority: number
  fallbackEnabled: boolean
  enabled: boolean
}

/** The stored form; the native side reads the fields in this order. */
export interface ByokChannel {
  id: string
  name: string
  provider: ByokProviderId
  base_url: string
  api_key: string
  models: string[]
  path: ByokRoute
  priority: number
  fallback_enabled: boolean
  enabled: boolean
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : ''
}

/** Trimmed ids, empty ones and repeats dropped, first occurrence and order kept. */
export function clean_models(models: unknown): string[] {
  if (!Array.isArray(models)) return []
  const seen = new Set<string>()
  for (const model of models) {
    const id = text(model).trim()
    if (id !== '') seen.add(id)
  }
  return [...seen]
}

/** The form's models text: split at commas, trimmed, empty ids dropped. */
export function split_models(value: string): string[] {
  return value
    .split(',')
    .map((id) => id.trim())
    .filter((id) => id !== '')
}

export function normalize_byok_channels(channels: readonly PageByokChannel[], plan: ByokPlan): PageByokChannel[] {
  const forced = forced_route(plan)
  return channels
    .filter((channel) => typeof channel?.id === 'string' && channel.id !== '')
    .map((channel, i): PageByokChannel => {
      const provider = provider_of(channel.provider)
      const name = text(channel.name).trim()
      const own_route: ByokRoute = channel.path === 'gateway' ? 'gateway' : 'direct'
      return {
        id: channel.id,
        name: name !== '' ? name : `${provider.label} ${i + 1}`,
        provider: provider.id,
        baseUrl: provider.baseUrl,
        apiKey: text(channel.apiKey),
        models: clean_models(channel.models),
        path: forced ?? own_route,
        priority: typeof channel.priority === 'number' && Number.isFinite(channel.priority) ? channel.priority : i,
        fallbackEnabled: channel.fallbackEnabled !== false,
        enabled: channel.enabled !== false,
      }
    })
    .sort((a, b) => a.priority - b.priority || a.id.localeCompare(b.id))
    .map((channel, position) => ({ ...channel, priority: position }))
}

function field<T>(record: Record<string, unknown>, keys: string[], accept: (value: unknown) => value is T): T | undefined {
  for (const key of keys) {
    if (accept(record[key])) return record[key] as T
  }
  return undefined
}

const is_text = (value: unknown): value is string => typeof value === 'string'
const is_boolean = (value: unknown): value is boolean => typeof value === 'boolean'

/** A stored channel as the page holds it; it still goes through `normalize_byok_channels` before it shows. */
export function byok_from_wire(value: unknown): PageByokChannel {
  const record = value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {}
  const provider = provider_of(is_provider_id(record.provider) ? record.provider : 'openai')
  return {
    id: record.id as string,
    name: record.name as string,
    provider: provider.id,
    baseUrl: field(record, ['base_url', 'baseUrl'], is_text) ?? provider.baseUrl,
    apiKey: field(record, ['api_key', 'apiKey'], is_text) ?? '',
    models: Array.isArray(record.models) ? (record.models as string[]) : [],
    path: record.path === 'gateway' ? 'gateway' : 'direct',
    priority: record.priority as number,
    fallbackEnabled: field(record, ['fallback_enabled', 'fallbackEnabled'], is_boolean) ?? true,
    enabled: record.enabled !== false,
  }
}

export function byok_to_wire(channel: PageByokChannel): ByokChannel {
  return {
    id: channel.id,
    name: channel.name,
    provider: channel.provider,
    base_url: channel.baseUrl,
    api_key: channel.apiKey,
    models: channel.models,
    path: channel.path,
    priority: channel.priority,
    fallback_enabled: channel.fallbackEnabled,
    enabled: channel.enabled,
  }
}

/** The stored list (any JSON) as the normalised page list; anything that is not a list is empty. */
export function channels_from_wire(value: unknown, plan: ByokPlan): PageByokChannel[] {
  return Array.isArray(value) ? normalize_byok_channels(value.map(byok_from_wire), plan) : []
}

export function new_byok_channel_id(
  source: { randomUUID?: () => string } | null | undefined = globalThis.crypto,
  now: () => number = Date.now,
  random: () => number = Math.random,
): string {
  if (typeof source?.randomUUID === 'function') return source.randomUUID()
  return `byok-${now()}-${random().toString(16).slice(2)}`
}

/** Row i swapped with its neighbour (-1 up, +1 down); the same list when that neighbour does not exist. */
export function move_channel(channels: readonly PageByokChannel[], index: number, step: -1 | 1, plan: ByokPlan): PageByokChannel[] {
  const other = index + step
  if (index < 0 || index >= channels.length || other < 0 || other >= channels.length) return [...channels]
  const moved = [...channels]
  ;[moved[index], moved[other]] = [moved[other], moved[index]]
  return normalize_byok_channels(
    moved.map((channel, position) => ({ ...channel, priority: position })),
    plan,
  )
}

export function remove_channel(channels: readonly PageByokChannel[], id: string, plan: ByokPlan): PageByokChannel[] {
  return normalize_byok_channels(
    channels.filter((channel) => channel.id !== id),
    plan,
  )
}
