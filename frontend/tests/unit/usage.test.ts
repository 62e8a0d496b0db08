import { describe, expect, it } from 'vitest'
import { initial_dashboard } from '@/app/dashboard/dashboard-data'
import { format_compact, format_micros } from '@/app/views/usage/formats'
import {
  exceeded_period,
  is_team_member,
  type OrgQuotaState,
  org_quota_figures,
  org_quota_from_payload,
  seat_limit_rows,
  usage_cards,
} from '@/app/views/usage/usage-model'

function state(fields: Partial<OrgQuotaState> = {}): OrgQuotaState {
  return {
    usedTokens: 0,
    capTokens: null,
    usedCostMicros: 0,
    usedCostTodayMicros: 0,
    dailyCostLimitMicros: null,
    seatMonthlyCostLimitMicros: null,
    ...fields,
  }
}

function dashboard(options: { used?: number; quota?: number; byModel?: number; tier?: string; kind?: string } = {}) {
  const data = initial_dashboard([])
  return {
    ...data,
    account: { ...data.account, tier: options.tier ?? 'pro' },
    workspace: { ...data.workspace, kind: options.kind ?? 'personal' },
    usage: {
      ...data.usage,
      used: options.used ?? 0,
      quota: options.quota ?? 0,
      byModel: Array.from({ length: options.byModel ?? 0 }, (_, i) => ({ model: `m${i}`, calls: 1, cost: 1 })),
    },
  }
}

describe('org_quota_from_payload', () => {
  it.each([
    ['every field', { usedTokens: 5, capTokens: 10, usedCostMicros: 3, usedCostTodayMicros: 1, dailyCostLimitMicros: 2, seatMonthlyCostLimitMicros: 4 }, state({ usedTokens: 5, capTokens: 10, usedCostMicros: 3, usedCostTodayMicros: 1, dailyCostLimitMicros: 2, seatMonthlyCostLimitMicros: 4 })],
    ['only the used tokens', { usedTokens: 0 }, state()],
    ['a cap of 0', { usedTokens: 1, capTokens: 0 }, state({ usedTokens: 1 })],
    ['a negative cap', { usedTokens: 1, capTokens: -5 }, state({ usedTokens: 1 })],
    ['limits of 0', { usedTokens: 1, dailyCostLimitMicros: 0, seatMonthlyCostLimitMicros: 0 }, state({ usedTokens: 1, dailyCostLimitMicros: 0, seatMonthlyCostLimitMicros: 0 })],
    ['negative limits', { usedTokens: 1, dailyCostLimitMicros: -1, seatMonthlyCostLimitMicros: -1 }, state({ usedTokens: 1 })],
    ['figures given as texts', { usedTokens: 1, capTokens: '10', usedCostMicros: '3' }, state({ usedTokens: 1 })],
  ])('reads %s', (_, payload, expected) => {
    expect(org_quota_from_payload(JSON.stringify(payload))).toEqual(expected)
  })

  it.each([
    ['no used tokens', JSON.stringify({ capTokens: 10 })],
    ['used tokens as a text', JSON.stringify({ usedTokens: '5' })],
    ['a text that does not parse', '{usedTokens: 5'],
    ['a list', '[1]'],
    ['null', 'null'],
    ['an object instead of a text', { usedTokens: 5 }],
  ])('ignores %s', (_, payload) => {
    expect(org_quota_from_payload(payload)).toBeNull()
  })
})

describe('team member', () => {
  it.each([
    ['pro', 'personal', false],
    ['Team', 'personal', true],
    ['TEAM', 'personal', true],
    ['pro', 'Enterprise', true],
    ['enterprise', 'personal', false],
    ['', 'team', false],
  ])('tier %j in a %j workspace: %j', (tier, kind, expected) => {
    expect(is_team_member(dashboard({ tier, kind }))).toBe(expected)
  })
})

describe('the page choice', () => {
  it.each([
    ['nothing at all', dashboard(), null, ['empty']],
    ['a state with nothing used', dashboard(), state(), ['empty']],
    ['a cap but nothing used', dashboard(), state({ capTokens: 100 }), ['orgQuota', 'empty']],
    ['subscription use', dashboard({ used: 1 }), null, ['subscription', 'centralAudit']],
    ['a subscription quota only', dashboard({ quota: 50 }), null, ['subscription', 'centralAudit']],
    ['tokens used', dashboard(), state({ usedTokens: 1 }), ['tokens', 'centralAudit']],
    ['a daily limit with nothing used', dashboard(), state({ dailyCostLimitMicros: 5 }), ['seatLimits', 'tokens', 'centralAudit']],
    ['model rows', dashboard({ byModel: 2 }), null, ['byModel', 'centralAudit']],
    ['no tokens used, content from the subscription', dashboard({ used: 2 }), state(), ['subscription', 'tokens', 'centralAudit']],
    ['a team member without limits', dashboard({ used: 2, tier: 'team' }), state(), ['seatLimits', 'subscription', 'tokens', 'centralAudit']],
    ['a personal member without limits', dashboard({ used: 2, tier: 'pro' }), state(), ['subscription', 'tokens', 'centralAudit']],
    [
      'everything',
      dashboard({ used: 2, byModel: 1 }),
      state({ usedTokens: 9, capTokens: 10, dailyCostLimitMicros: 0 }),
      ['overLimit', 'orgQuota', 'seatLimits', 'subscription', 'tokens', 'byModel', 'centralAudit'],
    ],
  ] as const)('%s', (_, data, quota, cards) => {
    expect(usage_cards(data, quota)).toEqual(cards)
  })
})

describe('the over-limit banner', () => {
  it.each([
    ['no state', null, null],
    ['no limits', state({ usedCostMicros: 9, usedCostTodayMicros: 9 }), null],
    ['under both', state({ usedCostTodayMicros: 1, dailyCostLimitMicros: 2, usedCostMicros: 1, seatMonthlyCostLimitMicros: 2 }), null],
    ['a daily limit of 0', state({ dailyCostLimitMicros: 0 }), 'daily'],
    ['today at the daily limit', state({ usedCostTodayMicros: 2, dailyCostLimitMicros: 2 }), 'daily'],
    ['the month over its limit', state({ usedCostMicros: 3, seatMonthlyCostLimitMicros: 2 }), 'monthly'],
    ['both exceeded', state({ usedCostTodayMicros: 5, dailyCostLimitMicros: 2, usedCostMicros: 5, seatMonthlyCostLimitMicros: 2 }), 'daily'],
  ] as const)('%s', (_, quota, period) => {
    expect(exceeded_period(quota)).toBe(period)
  })
})

describe('seat limit rows', () => {
  it.each([
    ['a daily limit of 0', state({ dailyCostLimitMicros: 0 }), [{ period: 'daily', percent: 0, remaining: 0, tone: 'destructive' }]],
    ['used above the limit', state({ usedCostTodayMicros: 3_000_000, dailyCostLimitMicros: 2_000_000 }), [{ percent: 100, remaining: 0, tone: 'destructive' }]],
    ['at 90 percent', state({ usedCostMicros: 900, seatMonthlyCostLimitMicros: 1000 }), [{ period: 'monthly', percent: 90, remaining: 100, tone: 'warning' }]],
    ['under 90 percent', state({ usedCostMicros: 899, seatMonthlyCostLimitMicros: 1000 }), [{ tone: 'brand' }]],
    [
      'both limits, daily first',
      state({ usedCostTodayMicros: 1, dailyCostLimitMicros: 10, usedCostMicros: 5, seatMonthlyCostLimitMicros: 10 }),
      [
        { period: 'daily', used: 1, limit: 10 },
        { period: 'monthly', used: 5, limit: 10 },
      ],
    ],
  ])('%s', (_, quota, rows) => {
    const got = seat_limit_rows(quota)
    expect(got).toHaveLength(rows.length)
    rows.forEach((row, i) => expect(got[i]).toMatchObject(row))
  })
})

describe('organisation card figures', () => {
  it.each([
    [900_000, 1_000_000, { percent: 90, near: true, remaining: 100_000 }],
    [899_999, 1_000_000, { near: false, remaining: 100_001 }],
    [1_500_000, 1_000_000, { percent: 100, near: true, remaining: 0 }],
    [0, 1_000, { percent: 0, near: false, remaining: 1_000 }],
  ])('%i of %i tokens', (used, cap, expected) => {
    expect(org_quota_figures(used, cap)).toMatchObject(expected)
  })
})

describe('number formats', () => {
  it.each([
    [1_234_567, '1.23M', '123.46万'],
    [999, '999', '999'],
    [0, '0', '0'],
    [900_000, '900K', '90万'],
    [1_000_000, '1M', '100万'],
    [123_456_789_012, '123.46B', '1234.57亿'],
  ])('%i compacts to %s in English and %s in Chinese', (value, en, zh) => {
    expect(format_compact(value, 'en')).toBe(en)
    expect(format_compact(value, 'zh')).toBe(zh)
  })

  it.each([
    [1_234_567, '$1.23'],
    [0, '$0.00'],
    [5_000, '$0.01'],
    [50_000_000, '$50.00'],
  ])('%i micro-dollars read %s', (micros, text) => {
    expect(format_micros(micros)).toBe(text)
  })
})
