// What a model test reports and how each report changes a row's test state.
import { translate } from '@/i18n'

export interface ProbeResult {
  ok: boolean
  latency_ms: number
  http_status: number
  provider: string | null
  upstream_error: string | null
  response_id: string | null
}

export interface EffortProbe {
  effort: string
  result: ProbeResult
}

/** The payload of "model-test-done". */
export interface ModelTestResult {
  model: string
  ok?: boolean
  result?: ProbeResult | null
  efforts?: EffortProbe[] | null
  error?: string | null
}

export type TestPhase = 'idle' | 'testing' | 'pass' | 'fail'

export interface ModelTestState {
  phase: TestPhase
  result?: ProbeResult
  efforts: EffortProbe[]
  at?: number
  detailOpen: boolean
}

export type TestStates = Readonly<Record<string, ModelTestState>>

export const IDLE: ModelTestState = Object.freeze({ phase: 'idle', efforts: [], detailOpen: false })

/** The result of a test that never ran: the failure's text is its upstream error. */
export function not_run(error: string): ProbeResult {
  return { ok: false, latency_ms: 0, http_status: 0, provider: null, upstream_error: error, response_id: null }
}

export function state_of(states: TestStates, model: string): ModelTestState {
  return states[model] ?? IDLE
}

function with_state(states: TestStates, model: string, change: (s: ModelTestState) => ModelTestState): TestStates {
  return { ...states, [model]: change(state_of(states, model)) }
}

/** A test starts: the last result and efforts stay on screen while it runs. */
export function test_started(states: TestStates, model: string): TestStates {
  return with_state(states, model, (s) => ({ ...s, phase: 'testing', detailOpen: false }))
}

export function test_not_run(states: TestStates, model: string, error: string, now: number): TestStates {
  return with_state(states, model, (s) => ({ ...s, phase: 'fail', at: now, result: not_run(error) }))
}

/** The state after a "model-test-done" event; unchanged when the payload carries neither an error nor a result. */
export function test_done(states: TestStates, payload: ModelTestResult, now: number): TestStates {
  if (typeof payload.error === 'string') return test_not_run(states, payload.model, payload.error, now)
  const result = payload.result
  if (!result) return states
  return with_state(states, payload.model, (s) => ({
    ...s,
    phase: result.ok ? 'pass' : 'fail',
    result,
    efforts: Array.isArray(payload.efforts) ? payload.efforts : [],
    at: now,
  }))
}

/** A pass shows for a while, then the row offers its test button again (the result line stays). */
export function pass_expired(states: TestStates, model: string): TestStates {
  return state_of(states, model).phase === 'pass' ? with_state(states, model, (s) => ({ ...s, phase: 'idle' })) : states
}

export function detail_toggled(states: TestStates, model: string): TestStates {
  return with_state(states, model, (s) => ({ ...s, detailOpen: !s.detailOpen }))
}

export function any_testing(states: TestStates): boolean {
  return Object.values(states).some((s) => s.phase === 'testing')
}

const provider_names: Record<string, string> = { openai: 'OpenAI', anthropic: 'Anthropic', google: 'Google' }

export function provider_name(key: string): string {
  return provider_names[key] ?? key
}

/** How long ago a result arrived, in whole minutes or hours; empty without a time. */
export function result_age(at: number | undefined, now: number): string {
  if (at === undefined) return ''
  const minutes = Math.floor((now - at) / 60_000)
  if (minutes < 1) return translate('time.justNow')
  if (minutes < 60) return translate('time.minAgo', { count: minutes })
  return translate('time.hourAgo', { count: Math.floor(minutes / 60) })
}

/** The short text of a failed probe: the upstream status when one came back. */
export function failure_text(result: ProbeResult): string {
  return result.http_status !== 0 ? translate('models.probeUpstream', { status: result.http_status }) : translate('models.probeFailed')
}

/** The hover text of a passed probe: which provider answered and with which response. */
export function pass_hint(result: ProbeResult): string {
  return [result.provider, result.response_id].filter((part): part is string => typeof part === 'string' && part !== '').join(' · ')
}

export function effort_tally(efforts: readonly EffortProbe[]): { passed: number; total: number; all: boolean } {
  const passed = efforts.filter((e) => e.result.ok).length
  return { passed, total: efforts.length, all: passed === efforts.length }
}
