import { describe, expect, it } from 'vitest'
import { estimate_turn_cost, format_cost, type TurnTokens } from '@/app/views/history/cost'
import { export_file_slug, session_file_name } from '@/app/views/history/export-name'
import { date_stamp } from '@/lib/date-stamp'
import { filter_sessions, session_folders, type SessionRow, transcript_messages } from '@/app/views/history/sessions'

const tokens = (input: number, cached_input: number, output: number, reasoning_output = 0): TurnTokens => ({
  input,
  cached_input,
  output,
  reasoning_output,
  total: input + output,
})

describe('turn cost', () => {
  it.each([
    ['dotted model name', 'gpt-5.5', tokens(10_000, 4_000, 2_000), '$0.0092', true],
    ['no model: fallback prices', null, tokens(1_000_000, 0, 100_000), '$0.80', false],
    ['unknown model: fallback prices', 'o3', tokens(1_000_000, 0, 100_000), '$0.80', false],
    ['small turn', 'gpt-5-6-luna', tokens(1_200, 0, 300), '$0.0003', true],
    ['rounds to nothing at four places', 'gpt-5-4-mini', tokens(20, 0, 5), '$0', true],
    ['reasoning has no price of its own', 'gpt-5-1', tokens(0, 0, 1_000_000, 900_000), '$0.80', true],
    ['cached above input counts as input, all cached', 'gpt-5-5', tokens(100_000, 250_000, 0), '$0.005', true],
    ['negative cached counts as none', 'gpt-5-5', tokens(100_000, -50_000, 0), '$0.05', true],
    ['nothing used', 'gpt-5-2', tokens(0, 0, 0), '$0', true],
  ])('%s', (_, model, used, text, known) => {
    const cost = estimate_turn_cost(model, used)
    expect(cost.known).toBe(known)
    expect(format_cost(cost.usd)).toBe(text)
  })

  it('prices cached tokens at a tenth of input', () => {
    const full = estimate_turn_cost('gpt-5-4', tokens(1_000_000, 0, 0)).usd
    const cached = estimate_turn_cost('gpt-5-4', tokens(1_000_000, 1_000_000, 0)).usd
    expect(full).toBeCloseTo(0.25, 12)
    expect(cached).toBeCloseTo(0.025, 12)
  })

  it.each([
    [0, '$0'],
    [0.01, '$0.01'],
    [1234.5, '$1234.50'],
    [0.00999, '$0.01'],
    [0.0099, '$0.0099'],
    [0.0012, '$0.0012'],
    [0.0010, '$0.001'],
    [0.00004, '$0'],
    [0.00005, '$0.0001'],
  ])('format_cost(%s) is %s', (usd, text) => {
    expect(format_cost(usd)).toBe(text)
  })

  it('does not take a key of the object prototype for a priced model', () => {
    expect(estimate_turn_cost('constructor', tokens(1_000_000, 0, 0))).toEqual({ usd: 0.5, known: false })
  })
})

describe('export file names', () => {
  const day = new Date(2026, 0, 5, 23, 59)

  it.each([
    ['a/b: c?', 'a-b-c'],
    ['///', 'session'],
    ['', 'session'],
    ['  fix <login> | "form"  ', 'fix-login-form'],
    ['tab\tand\nnewline', 'tab-and-newline'],
    ['C:\\work\\*.md', 'C-work-.md'],
    ['修复 登录', '修复-登录'],
    ['x'.repeat(100), 'x'.repeat(60)],
    // Cut in characters: a pair straddling the limit stays whole.
    [`${'x'.repeat(59)}😀😀`, `${'x'.repeat(59)}😀`],
    ['😀'.repeat(61), '😀'.repeat(60)],
  ])('slug of %j is %j', (title, slug) => {
    expect(export_file_slug(title)).toBe(slug)
  })

  it('zero-pads the local date', () => {
    expect(date_stamp(day)).toBe('20260105')
  })

  it.each([
    ['a/b: c?', 'id-1', 'quarn-session-a-b-c-20260105.md'],
    ['', 'id-1', 'quarn-session-id-1-20260105.md'],
    ['//', 'id-1', 'quarn-session-session-20260105.md'],
    ['y'.repeat(100), 'id-1', `quarn-session-${'y'.repeat(60)}-20260105.md`],
  ])('file name of title %j, id %j', (title, id, name) => {
    expect(session_file_name(title, id, day)).toBe(name)
  })
})

describe('session list filters', () => {
  const rows: SessionRow[] = [
    { id: '1', thread_name: 'fix login form', cwd: '/w/b', message_count: 3 },
    { id: '2', thread_name: 'Prefix', cwd: '/w/a', message_count: 1 },
    { id: '3', thread_name: 'refactor /w/a', cwd: '', message_count: 2 },
    { id: '4', thread_name: 'Other', message_count: 2 },
    { id: '5', thread_name: 'again', cwd: '/w/b', message_count: 2 },
  ]

  it('searches the title only, trimmed and case-blind', () => {
    expect(filter_sessions(rows, ' Fix ', '').map((r) => r.id)).toEqual(['1', '2'])
    expect(filter_sessions(rows, 'w/a', '').map((r) => r.id)).toEqual(['3'])
    expect(filter_sessions(rows, '   ', '').map((r) => r.id)).toEqual(['1', '2', '3', '4', '5'])
  })

  it('matches the folder exactly and keeps the command order', () => {
    expect(filter_sessions(rows, '', '/w/b').map((r) => r.id)).toEqual(['1', '5'])
    expect(filter_sessions(rows, '', '/w').map((r) => r.id)).toEqual([])
    expect(filter_sessions(rows, 'fix', '/w/a').map((r) => r.id)).toEqual(['2'])
  })

  it.each([
    ['two folders, sorted, empty and absent left out', rows, ['/w/a', '/w/b']],
    ['one folder', rows.filter((r) => r.cwd === '/w/b'), ['/w/b']],
    ['no folder', rows.filter((r) => !r.cwd), []],
  ])('folders: %s', (_, list, folders) => {
    expect(session_folders(list)).toEqual(folders)
  })
})

describe('transcript messages', () => {
  it('keeps user and assistant messages, keyed by their place among those kept', () => {
    const list = [
      { role: 'developer', text: 'rules' },
      { role: 'user', text: 'hi' },
      null,
      { role: 'tool', text: 'ls' },
      { role: 'assistant', text: 'hello', model: 'gpt-5.5', tokens: tokens(1, 0, 1) },
    ]
    expect(transcript_messages('s1', list).map((m) => [m.key, m.role, m.text])).toEqual([
      ['s1:persisted:0', 'user', 'hi'],
      ['s1:persisted:1', 'assistant', 'hello'],
    ])
  })

  it.each([null, {}, 'text', 3])('anything but a list is an empty transcript: %j', (value) => {
    expect(transcript_messages('s1', value)).toEqual([])
  })
})
