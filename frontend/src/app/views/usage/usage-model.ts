// What the Usage view shows, from the dashboard record and the organisation's quota answer.
import type { DashboardData } from '@/app/dashboard/dashboard-data'
import { bar_percent, type BarTone } from '@/lib/bar'

/** The organisation's token and cost figures for this member, from the "org-quota-status" answer. */
export interface OrgQuotaState {
  usedTokens: number
  capTokens: number | null
  usedCostMicros: number
  usedCostTodayMicros: number
  dailyCostLimitMicros: number | null
  seatMonthlyCostLimitMicros: number | null
}

function number_field(record: Record<string, unknown>, key: string): number | null {
  const value = record[key]
  return typeof value === 'number' && Number.isFinite(value) ? value : null
}

function at_least_zero(value: number | null): number | null {
  return value !== null && value >= 0 ? value : null
}

/** The state an answer carries; null for a text that does not parse or lacks a numeric `usedTokens`. */
export function org_quota_from_payload(payload: unknown): OrgQuotaState | null {
  if (typeof payload !== 'string') return null
  let parsed: unknown
  try {
    parsed = JSON.parse(payload)
  } catch {
    return null
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return null
  const record = parsed as Record<string, unknown>
  const usedTokens = number_field(record, 'usedTokens')
  if (usedTokens === null) return null
  const cap = number_field(record, 'capTokens')
  return {
    usedTokens,
    capTokens: cap !== null && cap > 0 ? cap : null,
    usedCostMicros: number_field(record, 'usedCostMicros') ?? 0,
    usedCostTodayMicros: number_field(record, 'usedCostTodayMicros') ?? 0,
    dailyCostLimitMicros: at_least_zero(number_field(record, 'dailyCostLimitMicros')),
    seatMonthlyCostLimitMicros: at_least_zero(number_field(record, 'seatMonthlyCostLimitMicros')),
  }
}

export function is_team_member(data: Pick<DashboardData, 'workspace' | 'account'>): boolean {
  return data.workspace.kind.toLowerCase() === 'enterprise' || data.account.tier.toLowerCase() === 'team'
}

function has_limits(state: OrgQuotaState): boolean {
  return state.dailyCostLimitMicros !== null || state.seatMonthlyCostLimitMicros !== null
}

export function has_usage_content(usage: DashboardData['usage'], state: OrgQuotaState | null): boolean {
  return (
    usage.quota > 0 ||
    usage.used > 0 ||
    (state !== null && (state.usedTokens > 0 || has_limits(state))) ||
    usage.byModel.length > 0
  )
}

export type LimitPeriod = 'daily' | 'monthly'

/** The exceeded personal limit the banner names; the daily one wins when both are exceeded. */
export function exceeded_period(state: OrgQuotaState | null): LimitPeriod | null {
  if (state === null) return null
  if (state.dailyCostLimitMicros !== null && state.usedCostTodayMicros >= state.dailyCostLimitMicros) return 'daily'
  if (state.seatMonthlyCostLimitMicros !== null && state.usedCostMicros >= state.seatMonthlyCostLimitMicros) return 'monthly'
  return null
}

export type UsageCard = 'overLimit' | 'orgQuota' | 'seatLimits' | 'subscription' | 'tokens' | 'byModel' | 'centralAudit' | 'empty'

/** The cards of the page, in order. */
export function usage_cards(data: Pick<DashboardData, 'usage' | 'workspace' | 'account'>, state: OrgQuotaState | null): UsageCard[] {
  const org: UsageCard[] = state !== null && state.capTokens !== null ? ['orgQuota'] : []
  if (!has_usage_content(data.usage, state)) return [...org, 'empty']
  const cards: UsageCard[] = []
  if (exceeded_period(state) !== null) cards.push('overLimit')
  cards.push(...org)
  if (state !== null && (has_limits(state) || is_team_member(data))) cards.push('seatLimits')
  if (data.usage.quota > 0 || data.usage.used > 0) cards.push('subscription')
  if (state !== null) cards.push('tokens')
  if (data.usage.byModel.length > 0) cards.push('byModel')
  cards.push('centralAudit')
  return cards
}

export const NEAR_LIMIT_PERCENT = 90

/** The organisation card's bar and remainder; at 90 percent of the cap or more it warns. */
export function org_quota_figures(used: number, cap: number): { percent: number; near: boolean; remaining: number } {
  const percent = bar_percent(used, cap)
  return { percent, near: percent >= NEAR_LIMIT_PERCENT, remaining: Math.max(0, cap - used) }
}

export interface SeatLimitRow {
  period: LimitPeriod
  used: number
  limit: number
  percent: number
  remaining: number
  tone: BarTone
}

export function seat_limit_rows(state: OrgQuotaState): SeatLimitRow[] {
  const limits: Array<[LimitPeriod, number | null, number]> = [
    ['daily', state.dailyCostLimitMicros, state.usedCostTodayMicros],
    ['monthly', state.seatMonthlyCostLimitMicros, state.usedCostMicros],
  ]
  return limits.flatMap(([period, limit, used]) => {
    if (limit === null) return []
    const percent = bar_percent(used, limit)
    const tone: BarTone = used >= limit ? 'destructive' : percent >= NEAR_LIMIT_PERCENT ? 'warning' : 'brand'
    return [{ period, used, limit, percent, remaining: Math.max(0, limit - used), tone }]
  })
}

/** Each model's bar against the costliest one. */
export function by_model_percent(cost: number, rows: ReadonlyArray<{ cost: number }>): number {
  const top = Math.max(0, ...rows.map((row) => row.cost))
  return top > 0 ? (cost / top) * 100 : 0
}
