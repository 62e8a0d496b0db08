// Plan tiers as the page tells them apart.

export type Tier = 'basic' | 'pro' | 'team'

/** Any value to a tier; "enterprise" counts as "team", anything unknown (or not a text) as none. */
export function normalize_tier(value: unknown): Tier | null {
  if (typeof value !== 'string') return null
  const text = value.trim().toLowerCase()
  if (text === 'basic' || text === 'pro' || text === 'team') return text
  if (text === 'enterprise') return 'team'
  return null
}

/** Personal tiers may edit their own BYOK channels. */
export function is_personal_tier(tier: Tier | null | undefined): boolean {
  return tier === 'basic' || tier === 'pro'
}
