import { describe, expect, it } from 'vitest'
import { add_from_form, reset_form } from '@/app/views/byok/channel-form-state'
import {
  byok_from_wire,
  byok_to_wire,
  channels_from_wire,
  move_channel,
  new_byok_channel_id,
  normalize_byok_channels,
  type PageByokChannel,
  remove_channel,
} from '@/app/views/byok/channels'
import { byok_providers, offered_routes } from '@/app/views/byok/providers'

const OPENAI = 'https://api.openai.com/v1'
const DEEPSEEK = 'https://api.deepseek.com'

function channel(fields: Partial<PageByokChannel>): PageByokChannel {
  return {
    id: 'c1',
    name: 'Mine',
    provider: 'openai',
    baseUrl: OPENAI,
    apiKey: 'sk-test',
    models: ['gpt-5'],
    path: 'direct',
    priority: 0,
    fallbackEnabled: true,
    enabled: true,
    ...fields,
  }
}

describe('providers', () => {
  it('lists the four providers in form order with the endpoints the native side writes', () => {
    expect(byok_providers.map((p) => [p.id, p.label, p.baseUrl, p.defaultModels])).toEqual([
      ['openai', 'OpenAI', OPENAI, []],
      ['deepseek', 'DeepSeek', DEEPSEEK, ['deepseek-v4-flash', 'deepseek-v4-pro', 'deepseek-v4-flash-vision-exp']],
      ['glm', '智谱 GLM', 'https://open.bigmodel.cn/api/v1', ['glm-5.3', 'glm-5-turbo']],
      ['zai', 'Z.ai', 'https://api.z.ai/api/v1', []],
    ])
  })

  it.each([
    [null, []],
    ['basic', ['direct']],
    ['pro', ['direct', 'gateway']],
    ['team', []],
  ] as const)('plan %s offers the routes %j', (plan, routes) => {
    expect(offered_routes(plan)).toEqual(routes)
  })
})

describe('normalize_byok_channels', () => {
  it('drops channels without a text id', () => {
    const list = [channel({ id: '' }), channel({ id: undefined as unknown as string }), channel({ id: 7 as unknown as string }), channel({ id: 'kept' })]
    expect(normalize_byok_channels(list, 'pro').map((c) => c.id)).toEqual(['kept'])
  })

  it('names a blank channel after its provider and its position in the list', () => {
    const list = [channel({ id: 'a', name: 'First' }), channel({ id: 'b', name: '   ', provider: 'deepseek', priority: 1 })]
    expect(normalize_byok_channels(list, 'pro').map((c) => c.name)).toEqual(['First', 'DeepSeek 2'])
  })

  it('trims names, takes the fixed endpoint and cleans the model ids', () => {
    const [c] = normalize_byok_channels([channel({ name: '  Work  ', provider: 'deepseek', baseUrl: 'https://evil.example', models: [' a', 'b', 'a', '', '  ', 'c '] })], 'pro')
    expect(c).toMatchObject({ name: 'Work', baseUrl: DEEPSEEK, models: ['a', 'b', 'c'] })
  })

  it.each([
    ['basic', 'gateway', 'direct'],
    ['basic', 'direct', 'direct'],
    ['pro', 'gateway', 'gateway'],
    ['pro', 'direct', 'direct'],
    ['team', 'direct', 'gateway'],
    [null, 'gateway', 'gateway'],
  ] as const)('plan %s turns a %s channel into %s', (plan, path, expected) => {
    expect(normalize_byok_channels([channel({ path })], plan)[0].path).toBe(expected)
  })

  it('orders equal priorities by id and renumbers from 0', () => {
    const list = [channel({ id: 'zeta', priority: 5 }), channel({ id: 'alpha', priority: 5 }), channel({ id: 'mid', priority: 2 })]
    expect(normalize_byok_channels(list, 'pro').map((c) => [c.id, c.priority])).toEqual([
      ['mid', 0],
      ['alpha', 1],
      ['zeta', 2],
    ])
  })

  it('takes the position for a priority that is not a finite number', () => {
    const list = [channel({ id: 'a', priority: Number.NaN }), channel({ id: 'b', priority: 0 }), channel({ id: 'c', priority: undefined as unknown as number })]
    // a → 0, b → 0, c → 2: a and b tie and go by id.
    expect(normalize_byok_channels(list, 'pro').map((c) => c.id)).toEqual(['a', 'b', 'c'])
  })

  it.each([
    [undefined, true],
    [null, true],
    [0, true],
    [true, true],
    [false, false],
  ])('reads the flag %j as %j', (flag, expected) => {
    const [c] = normalize_byok_channels([channel({ fallbackEnabled: flag as boolean, enabled: flag as boolean })], 'pro')
    expect([c.fallbackEnabled, c.enabled]).toEqual([expected, expected])
  })
})

describe('wire forms', () => {
  it('reads a stored channel, preferring the stored names over the page names', () => {
    const page = byok_from_wire({
      id: 'w1',
      name: 'Stored',
      provider: 'glm',
      base_url: 'https://open.bigmodel.cn/api/v1',
      baseUrl: 'https://ignored.example',
      api_key: 'sk-wire',
      apiKey: 'sk-page',
      models: ['glm-5.3'],
      path: 'gateway',
      priority: 3,
      fallback_enabled: false,
      fallbackEnabled: true,
      enabled: false,
    })
    expect(page).toEqual({
      id: 'w1',
      name: 'Stored',
      provider: 'glm',
      baseUrl: 'https://open.bigmodel.cn/api/v1',
      apiKey: 'sk-wire',
      models: ['glm-5.3'],
      path: 'gateway',
      priority: 3,
      fallbackEnabled: false,
      enabled: false,
    })
  })

  it.each([
    ['an unknown provider becomes OpenAI with its endpoint', { provider: 'mistral' }, { provider: 'openai', baseUrl: OPENAI }],
    ['the page names stand in for missing stored ones', { baseUrl: 'https://x.example', apiKey: 'sk-p', fallbackEnabled: false }, { baseUrl: 'https://x.example', apiKey: 'sk-p', fallbackEnabled: false }],
    ['nothing given', {}, { baseUrl: OPENAI, apiKey: '', models: [], path: 'direct', fallbackEnabled: true, enabled: true }],
    ['a route that is not exactly gateway is direct', { path: 'Gateway' }, { path: 'direct' }],
    ['models that are not a list are none', { models: 'gpt-5' }, { models: [] }],
  ])('%s', (_, wire, expected) => {
    expect(byok_from_wire({ id: 'w', ...wire })).toMatchObject(expected)
  })

  it('writes the stored field names in their order and reads them back unchanged', () => {
    const page = channel({ id: 'r', path: 'gateway', priority: 1, fallbackEnabled: false })
    const wire = byok_to_wire(page)
    expect(Object.keys(wire)).toEqual(['id', 'name', 'provider', 'base_url', 'api_key', 'models', 'path', 'priority', 'fallback_enabled', 'enabled'])
    expect(byok_from_wire(wire)).toEqual(page)
  })

  it('shows a stored gateway channel with an unknown provider as a direct OpenAI one on basic', () => {
    const [c] = channels_from_wire([{ id: 's', name: '', provider: 'other', base_url: 'https://other.example', path: 'gateway', models: ['m'] }], 'basic')
    expect(c).toMatchObject({ name: 'OpenAI 1', provider: 'openai', baseUrl: OPENAI, path: 'direct' })
  })

  it.each([null, {}, 'x'])('reads %j as no channels', (stored) => {
    expect(channels_from_wire(stored, 'pro')).toEqual([])
  })
})

describe('new_byok_channel_id', () => {
  it('uses the platform UUID when there is one', () => {
    expect(new_byok_channel_id({ randomUUID: () => 'uuid-1' })).toBe('uuid-1')
  })

  it('falls back to the time and a random fraction in hexadecimal', () => {
    expect(new_byok_channel_id({}, () => 1_700_000_000_000, () => 0.75)).toBe('byok-1700000000000-c')
    expect(new_byok_channel_id(null)).toMatch(/^byok-\d+-[0-9a-f]+$/)
  })
})

describe('adding from the form', () => {
  const existing = normalize_byok_channels([channel({ id: 'a' }), channel({ id: 'b', priority: 1 })], 'pro')

  it.each([
    ['a blank name', { name: '  ' }, 'pro'],
    ['only commas and blanks as models', { models: ' , ,  ' }, 'pro'],
    ['a direct channel without a key', { apiKey: '   ' }, 'pro'],
    ['a key missing where basic forces direct', { apiKey: '', route: 'gateway' }, 'basic'],
  ] as const)('refuses %s', (_, fields, plan) => {
    const form = { ...reset_form('openai', plan), name: 'New', models: 'gpt-5', apiKey: 'sk-new', ...fields }
    expect(add_from_form(existing, form, plan, 'n')).toBeNull()
  })

  it('adds a gateway channel without a key on pro, last, with trimmed fields', () => {
    const form = { provider: 'deepseek', name: ' GW ', apiKey: '', models: 'a, b, a, , c', route: 'gateway' } as const
    const next = add_from_form(existing, form, 'pro', 'n')
    expect(next?.map((c) => c.id)).toEqual(['a', 'b', 'n'])
    expect(next?.[2]).toEqual({
      id: 'n',
      name: 'GW',
      provider: 'deepseek',
      baseUrl: DEEPSEEK,
      apiKey: '',
      models: ['a', 'b', 'c'],
      path: 'gateway',
      priority: 2,
      fallbackEnabled: true,
      enabled: true,
    })
  })

  it('resets to empty name and key, the provider defaults and the plan route', () => {
    expect(reset_form('glm', 'basic')).toEqual({ provider: 'glm', name: '', apiKey: '', models: 'glm-5.3, glm-5-turbo', route: 'direct' })
    expect(reset_form('openai', 'pro')).toMatchObject({ models: '', route: 'direct' })
  })
})

describe('reordering and removing', () => {
  const list = normalize_byok_channels([channel({ id: 'a' }), channel({ id: 'b', priority: 1 }), channel({ id: 'c', priority: 2 })], 'pro')
  const ids = (l: PageByokChannel[]) => l.map((c) => `${c.id}${c.priority}`).join(' ')

  it.each([
    [0, -1, 'a0 b1 c2'],
    [2, 1, 'a0 b1 c2'],
    [0, 1, 'b0 a1 c2'],
    [2, -1, 'a0 c1 b2'],
  ] as const)('row %i moved by %i gives %s', (index, step, expected) => {
    expect(ids(move_channel(list, index, step, 'pro'))).toBe(expected)
  })

  it('removes by id and renumbers', () => {
    expect(ids(remove_channel(list, 'a', 'pro'))).toBe('b0 c1')
  })
})
