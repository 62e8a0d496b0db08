import { describe, expect, it } from 'vitest'
import { initial_dashboard, read_model_cache } from '@/app/dashboard/dashboard-data'
import { dashboard_health } from '@/app/dashboard/health'
import { map_profile, provider_of, role_from_list, tier_of } from '@/app/dashboard/profile-mapping'
import { activity_detail, activity_rows, group_plugins, relative_time } from '@/app/dashboard/rows'
import { i18n } from '@/i18n'

describe('profile into the record', () => {
  it.each([
    ['workspace plan Enterprise', { workspace_plan: 'Enterprise', plan: 'basic' }, 'team'],
    ['billing workspace plan when the profile has none', { billing: { workspace_plan: ' Pro ' } }, 'pro'],
    ['team workspace kind', { workspace: { kind: 'Team' }, plan: 'basic' }, 'team'],
    ['plan team on a personal workspace', { workspace: { kind: 'personal' }, plan: 'team' }, ''],
    ['plan Pro and nothing else, as sent', { plan: 'Pro' }, 'Pro'],
    ['nothing', {}, ''],
  ])('tier: %s', (_, profile, tier) => {
    expect(tier_of(profile)).toBe(tier)
  })

  it.each([
    ['claude-sonnet-4', 'anthropic'],
    ['Gemini-2.5', 'google'],
    ['o4-mini', 'openai'],
    ['my-codex-fork', 'openai'],
    ['llama', ''],
  ])('provider of %s is %j', (model, provider) => {
    expect(provider_of(model)).toBe(provider)
  })

  it('maps account, workspace, models and usage, keeping what the profile leaves out', () => {
    const start = initial_dashboard([])
    expect(start.modelsStatus).toBe('loading')
    const mapped = map_profile(
      start,
      {
        email: 'ada@example.com',
        workspace: { id: 'ws-1', name: 'Acme' },
        models: ['gpt-5', 'claude-x'],
        billing: { balance_micros: 2_500_000, pool_status: 'ok', pool_is_owner: true },
      },
      'Owner',
    )
    expect(mapped.account).toEqual({ name: 'ada', email: 'ada@example.com', tier: '' })
    expect(mapped.workspace).toMatchObject({ id: 'ws-1', name: 'Acme', kind: 'personal', role: 'Owner', poolStatus: 'ok', poolIsOwner: true })
    expect(mapped.models.map((m) => m.provider)).toEqual(['openai', 'anthropic'])
    expect(mapped.modelsStatus).toBe('ready')
    expect(mapped.usage).toMatchObject({ balance: 2.5, used: 0, quota: 0 })
    // A later profile without models or billing keeps them; without a workspace only the role changes.
    const again = map_profile(mapped, { email: '' }, null)
    expect(again.models).toBe(mapped.models)
    expect(again.usage).toBe(mapped.usage)
    expect(again.workspace).toEqual({ ...mapped.workspace, role: null })
    expect(again.account).toBe(mapped.account)
  })

  it('a profile without models gives "error" only when no models are held', () => {
    expect(map_profile(initial_dashboard([]), {}, null).modelsStatus).toBe('error')
    const cached = initial_dashboard([{ name: 'm', provider: '', kind: '', price: '' }])
    expect(map_profile(cached, {}, null).modelsStatus).toBe('ready')
  })

  it('takes the role by workspace id, or without one from the first active item', () => {
    const list = {
      workspaces: [
        { id: 'a', name: 'A', type: 'team', role: 'member', is_active: false },
        { id: 'b', name: 'B', type: 'team', role: 'admin', is_active: true },
      ],
    }
    expect(role_from_list({ workspace: { id: 'a' } }, list)).toBe('member')
    expect(role_from_list({}, list)).toBe('admin')
    expect(role_from_list({ workspace: { id: 'zz' } }, list)).toBeNull()
  })
})

describe('model cache', () => {
  it.each([
    ['no key', null, []],
    ['bad JSON', '{', []],
    ['not a list', '{"name":"x"}', []],
    [
      'a list with a bad row',
      JSON.stringify([{ name: 'a', provider: 'p', kind: '', price: '' }, { name: 'b' }, 3]),
      [{ name: 'a', provider: 'p', kind: '', price: '' }],
    ],
  ])('%s', (_, stored, expected) => {
    if (stored !== null) localStorage.setItem('quarn.models.catalog', stored)
    expect(read_model_cache()).toEqual(expected)
  })
})

describe('rows', () => {
  const now = Date.UTC(2026, 5, 1, 12, 0, 0)
  it.each([
    ['empty', 0, null, {}],
    ['in the future', now + 60_000, 'time.justNow', {}],
    ['seconds as the unit', (now - 5 * 60_000) / 1000, 'time.minAgo', { count: 5 }],
    ['90 minutes ago', now - 90 * 60_000, 'time.hourAgo', { count: 1 }],
    ['30 hours ago', now - 30 * 3_600_000, 'time.yesterday', {}],
    ['50 hours ago', now - 50 * 3_600_000, 'time.dayAgo', { count: 2 }],
  ])('relative time: %s', async (_, value, key, values) => {
    await i18n.changeLanguage('en')
    expect(relative_time(value, now)).toBe(key === null ? '' : i18n.t(key, values))
  })

  it.each([
    ['llm.message', { model: 'gpt-5', provider: 'openai', cwd: '/w', extra: 'x' }, 'gpt-5 · openai · /w'],
    ['llm.error', { failure_stage: 'connect', http_status: 502, provider: { nested: true } }, 'connect · 502'],
    ['config.sync', { base_url: '', source: 'resync' }, 'resync'],
    ['config.sync', { base_url: 'https://gw/v1', source: 'resync' }, 'https://gw/v1'],
    ['plugin.enable', { plugin: 'git', enabled: true }, 'git'],
    ['something.else', { model: 'x' }, ''],
  ])('detail of %s', (type, payload, detail) => {
    expect(activity_detail(type, payload)).toBe(detail)
  })

  it('keeps an activity time that does not parse and gives missing payloads an empty object', () => {
    const [row] = activity_rows([{ id: 7, type: 'x', summary: 's', status: 'ok', ts: 'not a date' }])
    expect(row).toEqual({ id: '7', kind: 'x', summary: 's', status: 'ok', when: 'not a date', detail: '', ts: 'not a date', payload: {} })
  })

  it('groups plugins by marketplace in the order each first occurs', () => {
    expect(
      group_plugins([
        { name: 'a', marketplace: 'm2', enabled: true },
        { name: 'b', marketplace: 'm1', enabled: false },
        { name: 'c', marketplace: 'm2', enabled: false },
      ]),
    ).toEqual([
      { marketplace: 'm2', items: [{ name: 'a', enabled: true }, { name: 'c', enabled: false }] },
      { marketplace: 'm1', items: [{ name: 'b', enabled: false }] },
    ])
  })
})

describe('health', () => {
  const with_state = (installed: boolean, connected: boolean, running: boolean) => {
    const d = initial_dashboard([])
    return { ...d, codex: { ...d.codex, installed, running }, gateway: { ...d.gateway, connected } }
  }
  it.each([
    [false, true, true, 'warn', 'shell.health.codexNotInstalled'],
    [true, false, true, 'warn', 'shell.health.connectingGateway'],
    [true, true, false, 'warn', 'shell.health.codexNotRunning'],
    [true, true, true, 'ok', 'shell.health.connectedOk'],
  ])('installed %s, connected %s, running %s', (installed, connected, running, status, key) => {
    expect(dashboard_health(with_state(installed, connected, running))).toEqual({ status, key })
  })
})
