// What the account menu's quota card shows for an account: the first rule that applies wins.
import { bar_percent, type BarTone } from '@/lib/bar'

export interface QuotaInputs {
  tier: string
  used: number
  quota: number
  /** Absent: the remaining amount is what is left of the quota. */
  balance?: number | null
  period: string
  workspaceKind: string
  poolStatus: string | null
  poolIsOwner: boolean
  poolOwnerEmail: string | null
}

export interface ConsoleLink {
  label: string
  path: string
}

export const console_paths = {
  home: '/workspace?utm=client_menu',
  billingPortal: '/workspace/billing?utm=client_billing',
  topup: '/workspace/billing?utm=client_menu',
  upgrade: '/workspace/billing?intent=pro&utm=client_menu',
  settings: '/workspace/settings?utm=client_menu',
} as const

export type QuotaCardModel =
  | { kind: 'none' }
  | { kind: 'org'; heading: string; note: string; destructive: boolean; ownerEmail: string | null; link: ConsoleLink }
  | { kind: 'unavailable' }
  | { kind: 'credits'; percent: number; tone: BarTone; remaining: number; used: number; quota: number; period: string; link: ConsoleLink }
  | { kind: 'basic'; link: ConsoleLink }

export function bar_tone(percent: number): BarTone {
  if (percent > 80) return 'destructive'
  return percent >= 60 ? 'warning' : 'brand'
}

function org_card(inputs: QuotaInputs): QuotaCardModel {
  const settings = { label: 'shell.quota.viewWorkspace', path: console_paths.settings }
  if (inputs.poolStatus === 'exhausted') {
    return {
      kind: 'org',
      heading: 'shell.quota.orgExhausted',
      note: 'shell.quota.orgExhaustedNote',
      destructive: true,
      ownerEmail: inputs.poolOwnerEmail || null,
      link: inputs.poolIsOwner
        ? { label: 'shell.quota.orgTopup', path: console_paths.topup }
        : { label: 'shell.quota.contactAdmin', path: console_paths.settings },
    }
  }
  const unavailable = inputs.poolStatus === 'unavailable'
  return {
    kind: 'org',
    heading: unavailable ? 'shell.quota.orgUnavailable' : 'shell.quota.orgLabel',
    note: unavailable ? 'shell.quota.orgUnavailableNote' : 'shell.quota.orgNote',
    destructive: false,
    ownerEmail: null,
    link: settings,
  }
}

export function quota_card_model(inputs: QuotaInputs): QuotaCardModel {
  if (inputs.tier === '') return { kind: 'none' }
  const kind = inputs.workspaceKind.toLowerCase()
  if (kind === 'team' || kind === 'enterprise') return org_card(inputs)
  const tier = inputs.tier.toLowerCase()
  if (tier !== 'pro' && tier !== 'team') return { kind: 'basic', link: { label: 'shell.quota.upgrade', path: console_paths.upgrade } }
  const balance = typeof inputs.balance === 'number' ? inputs.balance : null
  if (inputs.quota <= 0 && (balance ?? 0) <= 0) return { kind: 'unavailable' }
  const percent = bar_percent(inputs.used, inputs.quota)
  return {
    kind: 'credits',
    percent,
    tone: bar_tone(percent),
    // Never a negative amount "left", as on the Usage view's cards.
    remaining: Math.max(0, balance ?? inputs.quota - inputs.used),
    used: inputs.used,
    quota: inputs.quota,
    period: inputs.period,
    link: { label: 'shell.quota.topup', path: console_paths.topup },
  }
}
