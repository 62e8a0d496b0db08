import { describe, expect, it } from 'vitest'
import { first_link_action, link_action, mask_link, masked_json, SIGN_IN_PENDING_MS, sign_in_pending } from '@/app/sign-in/deep-links'
import { with_line } from '@/app/sign-in/diagnostics'
import { parse_paste } from '@/app/sign-in/paste'
import { clean_code } from '@/app/sign-in/use-sign-in'
import { distinct_workspaces, preferred_workspace_id } from '@/app/sign-in/workspaces'

const b64url = (value: unknown) => btoa(JSON.stringify(value)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '')

describe('parse_paste', () => {
  it.each([
    ['base64url pair without padding', b64url({ access: 'a-1', refresh: 'r-1' }), { kind: 'tokens', access: 'a-1', refresh: 'r-1' }],
    ['blanks around it', `  ${b64url({ access: 'a', refresh: 'r' })}\n`, { kind: 'tokens', access: 'a', refresh: 'r' }],
    ['plain JSON', JSON.stringify({ access: 'a', refresh: 'r' }), null],
    ['an empty refresh', b64url({ access: 'a', refresh: '' }), null],
    ['a list', b64url(['a', 'r']), null],
    ['upper-case UUID', 'A1B2C3D4-E5F6-4711-8899-AABBCCDDEEFF', { kind: 'uuid', userId: 'A1B2C3D4-E5F6-4711-8899-AABBCCDDEEFF' }],
    ['UUID missing a digit', 'a1b2c3d4-e5f6-4711-8899-aabbccddeef', null],
    ['nothing', '   ', null],
  ])('%s', (_, text, expected) => {
    expect(parse_paste(text)).toEqual(expected)
  })
})

describe('deep-link rules', () => {
  it.each([
    ['both tokens, names in any case', 'quarn://auth?ACCESS=a%2Fb&Refresh=r', { kind: 'tokens', access: 'a/b', refresh: 'r' }],
    ['access without refresh falls to the code', 'quarn://auth?access=a&code=c%3D1', { kind: 'code', code: 'c=1' }],
    ['40 hex digits as user_id keep 36', `quarn://auth?user_id=${'ab'.repeat(20)}`, { kind: 'user', userId: 'ab'.repeat(18) }],
    ['token that is a user id', 'quarn://auth?token=12345678-1234-1234-1234-123456789abc', { kind: 'user', userId: '12345678-1234-1234-1234-123456789abc' }],
    ['a short user id', 'quarn://auth?user_id=1234', null],
    ['no sign-in parameter', 'quarn://open?view=models', null],
  ])('%s', (_, url, expected) => {
    expect(link_action(url)).toEqual(expected)
  })

  it('applies the first URL of a list that matches and ignores the rest', () => {
    expect(first_link_action(['quarn://open', 'quarn://auth?code=one', 'quarn://auth?code=two'])).toEqual({
      url: 'quarn://auth?code=one',
      action: { kind: 'code', code: 'one' },
    })
  })

  it('masks every sign-in value and nothing else, also inside JSON lists', () => {
    const url = 'quarn://auth?Access=aaa&refresh=rrr&code=ccc&user_id=uuu&token=ttt&view=models#code=x'
    expect(mask_link(url)).toBe('quarn://auth?Access=***&refresh=***&code=***&user_id=***&token=***&view=models#code=x')
    expect(masked_json([url, 42])).toBe(JSON.stringify([mask_link(url), 42]))
    expect(masked_json(null)).toBe('null')
  })

  it.each([
    ['never started', null, 0, false],
    ['just started', 1_000, 1_000, true],
    ['at 30 minutes', 0, SIGN_IN_PENDING_MS, true],
    ['at 31 minutes', 0, 31 * 60_000, false],
    ['started in the future (clock turned back)', 5_000, 1_000, false],
  ])('pending sign-in: %s', (_, started, now, pending) => {
    expect(sign_in_pending(started, now)).toBe(pending)
  })
})

describe('code field and diagnostic lines', () => {
  it.each([
    ['ab-1c9', 'AB1C'],
    ['a b', 'AB'],
    ['ä1234', '1234'],
  ])('%s is kept as %s', (typed, kept) => {
    expect(clean_code(typed)).toBe(kept)
  })

  it('keeps the newest eight lines, each stamped with the UTC time of day', () => {
    let lines: string[] = []
    for (let i = 0; i < 10; i++) lines = with_line(lines, `line ${i}`, new Date(Date.UTC(2026, 0, 1, 3, 4, 5 + i)))
    expect(lines).toHaveLength(8)
    expect(lines[0]).toBe('03:04:07 line 2')
    expect(lines[7]).toBe('03:04:14 line 9')
  })
})

describe('workspace choice', () => {
  const ws = (id: string, is_active = false) => ({ id, name: id, type: 'team', role: '', is_active })

  it('drops later duplicates of an id', () => {
    expect(distinct_workspaces({ workspaces: [ws('a'), ws('b', true), ws('a', true)] }).map((w) => [w.id, w.is_active])).toEqual([
      ['a', false],
      ['b', true],
    ])
  })

  it.each([
    ['the last one when it is listed', { last_workspace_id: 'c', active_workspace_id: 'b' }, 'c'],
    ['the active id when the last is not listed', { last_workspace_id: 'gone', active_workspace_id: 'b' }, 'b'],
    ['the first active when neither is listed', { last_workspace_id: '', active_workspace_id: 'gone' }, 'c2'],
  ])('prefers %s', (_, ids, expected) => {
    expect(preferred_workspace_id({ workspaces: [ws('a'), ws('b'), ws('c'), ws('c2', true)], ...ids })).toBe(expected)
  })

  it('falls back to the first workspace, and to none without any', () => {
    expect(preferred_workspace_id({ workspaces: [ws('a'), ws('b')] })).toBe('a')
    expect(preferred_workspace_id({ workspaces: [], active_workspace_id: 'x' })).toBeNull()
  })
})
