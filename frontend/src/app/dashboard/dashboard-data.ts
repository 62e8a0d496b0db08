// The record every view of the signed-in shell reads, its initial value and the model cache it starts from.
import { read_stored, storage_keys, write_stored } from '@/lib/storage'

/** The `base_url` of an applied configuration while Codex keeps its own login (the native side's marker). */
export const NATIVE_BASE_URL = 'chatgpt-native'

export interface ModelRow {
  name: string
  provider: string
  kind: string
  price: string
}

export interface MemoryRow {
  thread: string
  usage: number
  when: string
  summary: string
}

export interface MarketplaceGroup {
  marketplace: string
  items: Array<{ name: string; enabled: boolean }>
}

export interface SoftwareRow {
  name: string
  version: string
  latest: string
  /** An i18n key naming who manages it. */
  managed: string
}

export interface ActivityRow {
  id: string
  kind: string
  summary: string
  status: string
  when: string
  detail: string
  ts: string
  payload: Record<string, unknown>
  error?: string
}

export type ModelsStatus = 'loading' | 'ready' | 'error'

export interface DashboardData {
  account: { name: string; email: string; tier: string }
  workspace: {
    id: string | null
    name: string
    kind: string
    role: string | null
    poolStatus: string | null
    poolIsOwner: boolean
    poolOwnerEmail: string | null
  }
  gateway: { connected: boolean; baseUrl: string; modelsConfigured: number }
  modelsStatus: ModelsStatus
  codex: { installed: boolean; version: string; running: boolean; autoUpdate: boolean }
  enhancements: { memory: boolean; mcpServers: number }
  remote: { lan: boolean; cloud: boolean; lanUrl: string; pairCode: string; cdp: boolean }
  models: ModelRow[]
  memories: MemoryRow[]
  skills: Array<{ name: string; desc: string; scope: string; installed: boolean }>
  plugins: MarketplaceGroup[]
  software: SoftwareRow[]
  activity: ActivityRow[]
  usage: {
    period: string
    used: number
    quota: number
    /** Null when the profile sent none. */
    balance: number | null
    byModel: Array<{ model: string; calls: number; cost: number }>
  }
}

function is_model_row(value: unknown): value is ModelRow {
  if (value === null || typeof value !== 'object') return false
  const row = value as Record<string, unknown>
  return ['name', 'provider', 'kind', 'price'].every((key) => typeof row[key] === 'string')
}

/** The cached model list: rows that are not well-formed are dropped; anything unreadable is the empty list. */
export function read_model_cache(): ModelRow[] {
  const text = read_stored(storage_keys.models_catalog)
  if (text === null) return []
  try {
    const parsed: unknown = JSON.parse(text)
    if (!Array.isArray(parsed)) return []
    return parsed.filter(is_model_row).map(({ name, provider, kind, price }) => ({ name, provider, kind, price }))
  } catch {
    return []
  }
}

export function write_model_cache(models: ModelRow[]): void {
  write_stored(storage_keys.models_catalog, JSON.stringify(models))
}

// Read once per page load: every record made during this page's life starts from the same models.
let cached_models: ModelRow[] | null = null

function models_at_load(): ModelRow[] {
  cached_models ??= read_model_cache()
  return cached_models
}

export function initial_dashboard(models: ModelRow[] = models_at_load()): DashboardData {
  return {
    account: { name: '', email: '', tier: '' },
    workspace: {
      id: null,
      name: '',
      kind: 'personal',
      role: null,
      poolStatus: null,
      poolIsOwner: false,
      poolOwnerEmail: null,
    },
    gateway: { connected: false, baseUrl: '', modelsConfigured: 0 },
    modelsStatus: models.length > 0 ? 'ready' : 'loading',
    codex: { installed: false, version: '', running: false, autoUpdate: false },
    enhancements: { memory: true, mcpServers: 0 },
    remote: { lan: false, cloud: false, lanUrl: '', pairCode: '', cdp: false },
    models: [...models],
    memories: [],
    skills: [],
    plugins: [],
    software: [{ name: 'OpenAI Codex', version: '', latest: '', managed: 'software.managedCodexApp' }],
    activity: [],
    usage: { period: '', used: 0, quota: 0, balance: 0, byModel: [] },
  }
}
