// From the admin server's profile (and the role found in the workspace list) into the dashboard record.
import { normalize_tier } from '@/lib/tier'
import type { DashboardData, ModelRow } from './dashboard-data'

export type Profile = Record<string, unknown>

function object_field(value: unknown, key: string): Record<string, unknown> | null {
  if (value === null || typeof value !== 'object') return null
  const field = (value as Record<string, unknown>)[key]
  return field !== null && typeof field === 'object' && !Array.isArray(field) ? (field as Record<string, unknown>) : null
}

function text_or(value: unknown, fallback: string): string {
  return typeof value === 'string' ? value : fallback
}

/** The profile as the dashboard reads it: a JSON text (or an object already parsed); null when it is neither. */
export function parse_profile(value: unknown): Profile | null {
  let parsed = value
  if (typeof value === 'string') {
    try {
      parsed = JSON.parse(value)
    } catch {
      return null
    }
  }
  return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Profile) : null
}

export function provider_of(model: string): string {
  const name = model.toLowerCase()
  if (name.startsWith('claude')) return 'anthropic'
  if (name.startsWith('gemini')) return 'google'
  if (['gpt', 'o1', 'o3', 'o4'].some((prefix) => name.startsWith(prefix)) || name.includes('codex')) return 'openai'
  return ''
}

export function tier_of(profile: Profile): string {
  const billing = object_field(profile, 'billing')
  const plan = 'workspace_plan' in profile ? profile.workspace_plan : billing?.workspace_plan
  const tier = normalize_tier(plan)
  if (tier) return tier
  const kind = object_field(profile, 'workspace')?.kind
  if (typeof kind === 'string' && ['enterprise', 'team'].includes(kind.toLowerCase())) return 'team'
  if (normalize_tier(profile.plan) === 'team') return ''
  return typeof profile.plan === 'string' ? profile.plan : ''
}

/** The profile's model names as rows; null when it carries no list. */
export function profile_models(profile: Profile): ModelRow[] | null {
  if (!Array.isArray(profile.models)) return null
  return profile.models
    .filter((name): name is string => typeof name === 'string')
    .map((name) => ({ name, provider: provider_of(name), kind: '', price: '' }))
}

function number_or_zero(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0
}

export function map_profile(data: DashboardData, profile: Profile, role: string | null): DashboardData {
  const next: DashboardData = { ...data }
  const email = profile.email
  if (typeof email === 'string' && email !== '') {
    next.account = { name: email.split('@')[0], email, tier: tier_of(profile) }
  }
  const workspace = object_field(profile, 'workspace')
  const billing = object_field(profile, 'billing')
  if (workspace) {
    next.workspace = {
      id: typeof workspace.id === 'string' ? workspace.id : data.workspace.id,
      name: text_or(workspace.name, data.workspace.name),
      kind: text_or(workspace.kind, data.workspace.kind),
      role,
      poolStatus: typeof billing?.pool_status === 'string' ? billing.pool_status : null,
      poolIsOwner: billing?.pool_is_owner === true,
      poolOwnerEmail: typeof billing?.pool_owner_email === 'string' ? billing.pool_owner_email : null,
    }
  } else {
    next.workspace = { ...data.workspace, role }
  }
  const models = profile_models(profile)
  if (models) next.models = models
  next.modelsStatus = models || data.models.length > 0 ? 'ready' : 'error'
  if (billing) {
    next.usage = {
      ...data.usage,
      used: number_or_zero(billing.subscription_used_micros) / 1_000_000,
      quota: number_or_zero(billing.subscription_quota_micros) / 1_000_000,
      // Absent stays absent: the quota card then shows what is left of the quota, not a balance of 0.
      balance: typeof billing.balance_micros === 'number' && Number.isFinite(billing.balance_micros) ? billing.balance_micros / 1_000_000 : null,
    }
  }
  return next
}

export interface WorkspaceItem {
  id: string
  name: string
  type: string
  role: string
  is_active: boolean
}

export interface WorkspaceList {
  workspaces: WorkspaceItem[]
  active_workspace_id?: string | null
  last_workspace_id?: string | null
  workspace_pick_remembered?: boolean
}

/** The workspace's role: by the profile's workspace id, or without one the first active item's. */
export function role_from_list(profile: Profile, list: WorkspaceList | null): string | null {
  const items = Array.isArray(list?.workspaces) ? list.workspaces : []
  const id = object_field(profile, 'workspace')?.id
  const item = typeof id === 'string' && id !== '' ? items.find((w) => w.id === id) : items.find((w) => w.is_active)
  return item && typeof item.role === 'string' ? item.role : null
}

export function profile_workspace_id(profile: Profile): string | null {
  const id = object_field(profile, 'workspace')?.id
  return typeof id === 'string' ? id : null
}
