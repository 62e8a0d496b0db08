import { afterEach, describe, expect, it } from 'vitest'
import { i18n, type Language } from '@/i18n'
import { elapsed_ms, note_result, start_record } from '@/app/views/models/fixture-record'
import {
  effort_tally,
  failure_text,
  type ModelTestResult,
  pass_expired,
  pass_hint,
  type ProbeResult,
  provider_name,
  result_age,
  state_of,
  test_done,
  test_not_run,
  test_started,
  type TestStates,
} from '@/app/views/models/model-tests'

const probe = (over: Partial<ProbeResult> = {}): ProbeResult => ({
  ok: true,
  latency_ms: 412,
  http_status: 200,
  provider: 'openai',
  upstream_error: null,
  response_id: 'resp_1',
  ...over,
})

const MIN = 60_000
const NOW = 1_800_000_000_000

afterEach(() => {
  void i18n.changeLanguage('zh')
})

describe('result age', () => {
  it.each<[string, number | undefined, Language, string]>([
    ['no time', undefined, 'en', ''],
    ['this instant', NOW, 'zh', '刚刚'],
    ['a result stamped ahead of the clock', NOW + 5 * MIN, 'en', 'just now'],
    ['59.9 seconds', NOW - MIN + 100, 'en', 'just now'],
    ['one minute', NOW - MIN, 'en', '1 min ago'],
    ['59 minutes 59 seconds', NOW - 60 * MIN + 1000, 'zh', '59 分钟前'],
    ['one hour', NOW - 60 * MIN, 'en', '1 h ago'],
    ['more than a day stays in hours', NOW - 27 * 60 * MIN, 'zh', '27 小时前'],
  ])('%s', async (_, at, lang, text) => {
    await i18n.changeLanguage(lang)
    expect(result_age(at, NOW)).toBe(text)
  })
})

describe('what a row shows of a probe', () => {
  it.each([
    ['openai', 'OpenAI'],
    ['anthropic', 'Anthropic'],
    ['google', 'Google'],
    ['mistral', 'mistral'],
    ['', ''],
  ])('provider %j is named %j', (key, name) => {
    expect(provider_name(key)).toBe(name)
  })

  it.each<[string, Partial<ProbeResult>, Language, string]>([
    ['an upstream status', { ok: false, http_status: 502 }, 'en', 'upstream 502'],
    ['an upstream status (zh)', { ok: false, http_status: 429 }, 'zh', '上游 429'],
    ['no status at all', { ok: false, http_status: 0 }, 'en', 'failed'],
  ])('a failure with %s reads %j', async (_, over, lang, text) => {
    await i18n.changeLanguage(lang)
    expect(failure_text(probe(over))).toBe(text)
  })

  it.each<[Partial<ProbeResult>, string]>([
    [{}, 'openai · resp_1'],
    [{ provider: null }, 'resp_1'],
    [{ provider: '', response_id: null }, ''],
  ])('pass hover text of %j is %j', (over, hint) => {
    expect(pass_hint(probe(over))).toBe(hint)
  })

  it.each([
    [[true, true, true, false], { passed: 3, total: 4, all: false }],
    [[true, true], { passed: 2, total: 2, all: true }],
    [[false], { passed: 0, total: 1, all: false }],
  ])('efforts %j tally as %j', (oks, tally) => {
    expect(effort_tally(oks.map((ok, i) => ({ effort: `e${i}`, result: probe({ ok }) })))).toEqual(tally)
  })
})

describe('test state', () => {
  const efforts = [{ effort: 'low', result: probe() }]
  const passed: TestStates = { m: { phase: 'pass', result: probe(), efforts, at: NOW - MIN, detailOpen: false } }

  it('keeps the last result on screen while a new test runs, with the detail closed', () => {
    const open: TestStates = { m: { ...passed.m, phase: 'fail', detailOpen: true } }
    expect(test_started(open, 'm').m).toEqual({ ...passed.m, phase: 'testing', detailOpen: false })
  })

  it.each<[string, ModelTestResult, object]>([
    [
      'an error: the test did not run, efforts stay',
      { model: 'm', ok: false, result: probe(), error: 'no gateway configuration' },
      { phase: 'fail', at: NOW, efforts, result: { ok: false, latency_ms: 0, http_status: 0, provider: null, upstream_error: 'no gateway configuration', response_id: null } },
    ],
    [
      'a passed result without efforts empties them',
      { model: 'm', ok: true, result: probe({ latency_ms: 99 }), efforts: null, error: null },
      { phase: 'pass', at: NOW, efforts: [], result: probe({ latency_ms: 99 }) },
    ],
    [
      'a failed result with its own efforts',
      { model: 'm', ok: false, result: probe({ ok: false, http_status: 0 }), efforts: [{ effort: 'high', result: probe({ ok: false }) }] },
      { phase: 'fail', at: NOW, efforts: [{ effort: 'high', result: probe({ ok: false }) }] },
    ],
  ])('%s', (_, payload, expected) => {
    expect(test_done(passed, payload, NOW).m).toMatchObject(expected)
  })

  it('ignores a payload with neither a result nor an error', () => {
    expect(test_done(passed, { model: 'm', ok: true, result: null, error: null }, NOW)).toBe(passed)
  })

  it('turns a pass back to idle only while it is still a pass, keeping the result', () => {
    expect(pass_expired(passed, 'm').m).toEqual({ ...passed.m, phase: 'idle' })
    const retesting = test_started(passed, 'm')
    expect(pass_expired(retesting, 'm')).toBe(retesting)
    expect(state_of(pass_expired({}, 'other'), 'other').phase).toBe('idle')
  })

  it('records an invoke failure as a failed result with the error text', () => {
    const s = test_not_run(test_started({}, 'm'), 'm', 'Command test_model not found', NOW)
    expect(s.m).toMatchObject({ phase: 'fail', at: NOW, efforts: [], result: { upstream_error: 'Command test_model not found', http_status: 0 } })
  })
})

describe('fixture receipt', () => {
  it.each([
    ['a rounded integer', 1000, 1234.6, 235],
    ['never below zero', 1000, 900, 0],
    ['zero at the start', 1000, 1000, 0],
  ])('elapsed time is %s', (_, start, now, elapsed) => {
    expect(elapsed_ms(start_record(start), now)).toBe(elapsed)
  })

  it.each([
    ['each action row got its result', ['a', 'b'], ['b', 'a', 'a'], 'concurrency-routed'],
    ['a result went to a row nobody clicked', ['a', 'b'], ['a', 'c', 'b'], 'concurrency-routing-failed'],
  ])('gives the verdict once, when two rows answered: %s', (_, actions, results, verdict) => {
    const record = start_record(0)
    record.actionModels = actions
    const entries = results.map((m) => note_result(record, m))
    expect(entries[0]).toEqual([{ event: 'result-event', model: results[0], detail: null }])
    expect(entries[1]).toEqual([
      { event: 'result-event', model: results[1], detail: null },
      { event: verdict, model: null, detail: 'expected=a,b' },
    ])
    expect(entries[2]).toEqual([{ event: 'result-event', model: results[2], detail: null }])
  })

  it('waits for two distinct results and two distinct action rows', () => {
    const record = start_record(0)
    expect(note_result(record, 'a')).toHaveLength(1)
    expect(note_result(record, 'b')).toHaveLength(1)
    record.actionModels = ['a', 'a']
    expect(note_result(record, 'c')).toHaveLength(1)
    expect(record.verdictRecorded).toBe(false)
  })
})
