import { describe, expect, it } from 'vitest'
import { type CodexMirrorUpdate, download_offered, primary_action } from '@/app/views/software/codex-mirror'
import {
  asks_codex_running,
  type ConfirmationEvent,
  type ConfirmationState,
  next_confirmation,
  no_confirmation,
  operation_failure,
} from '@/app/views/software/codex-operations'

const cleanup_confirm: ConfirmationState = { pending: { operation: 'cleanup', stage: 'confirm' }, stillRunning: false }
const cleanup_close: ConfirmationState = { pending: { operation: 'cleanup', stage: 'close' }, stillRunning: false }
const cleanup_still: ConfirmationState = { pending: { operation: 'cleanup', stage: 'close' }, stillRunning: true }
const defaults_close: ConfirmationState = { pending: { operation: 'recommended', stage: 'close' }, stillRunning: false }
const defaults_still: ConfirmationState = { pending: { operation: 'recommended', stage: 'close' }, stillRunning: true }

describe('the confirmation before a Codex-changing operation', () => {
  const table: Array<[string, ConfirmationState, ConfirmationEvent, ConfirmationState, 'recommended' | 'cleanup' | null]> = [
    ['defaults while Codex runs ask to quit it', no_confirmation, { kind: 'apply-defaults', codexRunning: true }, defaults_close, null],
    ['defaults while Codex is closed run at once', no_confirmation, { kind: 'apply-defaults', codexRunning: false }, no_confirmation, 'recommended'],
    ['clean up always asks first', no_confirmation, { kind: 'clean-up' }, cleanup_confirm, null],
    ['confirming a cleanup while Codex runs asks to quit it', cleanup_confirm, { kind: 'confirm', codexRunning: true }, cleanup_close, null],
    ['confirming a cleanup while Codex is closed runs it', cleanup_confirm, { kind: 'confirm', codexRunning: false }, no_confirmation, 'cleanup'],
    ['a retry while Codex still runs keeps the stage and says so', cleanup_close, { kind: 'confirm', codexRunning: true }, cleanup_still, null],
    ['a second retry while Codex still runs stays put', cleanup_still, { kind: 'confirm', codexRunning: true }, cleanup_still, null],
    ['a retry after quitting runs the cleanup', cleanup_still, { kind: 'confirm', codexRunning: false }, no_confirmation, 'cleanup'],
    ['a retry after quitting runs the defaults', defaults_still, { kind: 'confirm', codexRunning: false }, no_confirmation, 'recommended'],
    ['a retry of the defaults while Codex runs says so', defaults_close, { kind: 'confirm', codexRunning: true }, defaults_still, null],
    ['cancel at the question', cleanup_confirm, { kind: 'cancel' }, no_confirmation, null],
    ['cancel clears the still-running line', defaults_still, { kind: 'cancel' }, no_confirmation, null],
    ['a press of the disabled defaults button while a cleanup is pending changes nothing', cleanup_confirm, { kind: 'apply-defaults', codexRunning: false }, cleanup_confirm, null],
    ['a stray confirm without a pending operation runs nothing', no_confirmation, { kind: 'confirm', codexRunning: false }, no_confirmation, null],
  ]
  it.each(table)('%s', (_name, state, event, next, run) => {
    expect(next_confirmation(state, event)).toEqual({ state: next, run })
  })

  it.each([
    [no_confirmation, 'apply-defaults', true],
    [no_confirmation, 'clean-up', false],
    [cleanup_confirm, 'confirm', true],
    [cleanup_close, 'confirm', true],
    [cleanup_close, 'cancel', false],
  ] as const)('asks whether Codex runs only where the answer decides (%o, %s)', (state, kind, asks) => {
    expect(asks_codex_running(state, kind)).toBe(asks)
  })

  it.each([
    ['cleanup', 'CODEX_RUNNING', { key: 'codex.closeRequired' }],
    ['recommended', 'CODEX_RUNNING', { key: 'codex.closeRequired' }],
    ['cleanup', 'disk full', { key: 'codex.cleanupFailed', values: { msg: 'disk full' } }],
    ['recommended', 'codex_running', { key: 'recommended.failed', values: { msg: 'codex_running' } }],
    ['cleanup', 'CODEX_RUNNING ', { key: 'codex.cleanupFailed', values: { msg: 'CODEX_RUNNING ' } }],
  ] as const)('a failed %s with %j', (operation, failure, message) => {
    expect(operation_failure(operation, failure)).toEqual(message)
  })
})

function mirror(fields: Partial<CodexMirrorUpdate>): CodexMirrorUpdate {
  return { installed: '26.1.0', latest: '26.1.0', update_available: false, download_url: 'https://dl.example/codex.dmg', ...fields }
}

describe('the Codex download', () => {
  it.each([
    ['an update with an https address', mirror({ update_available: true }), true],
    ['nothing installed, even without an update flag', mirror({ installed: null }), true],
    ['up to date', mirror({}), false],
    ['no address', mirror({ update_available: true, download_url: null }), false],
    ['a plain http address', mirror({ update_available: true, download_url: 'http://dl.example/codex.dmg' }), false],
    ['a file address', mirror({ installed: null, download_url: 'file:///tmp/codex.dmg' }), false],
    ['a script address', mirror({ installed: null, download_url: 'javascript:alert(1)' }), false],
    ['not an address', mirror({ installed: null, download_url: 'codex.dmg' }), false],
    ['no answer', null, false],
  ])('%s', (_name, given, offered) => {
    expect(download_offered(given)).toBe(offered)
  })
})

describe('the primary Codex button', () => {
  const offer = mirror({ update_available: true })
  it.each([
    ['a pending operation wins over everything', { pending: true, codexInstalled: false, mirror: offer }, 'confirm'],
    ['not installed', { pending: false, codexInstalled: false, mirror: offer }, 'install'],
    ['a download offered', { pending: false, codexInstalled: true, mirror: offer }, 'download'],
    ['an http download is no download', { pending: false, codexInstalled: true, mirror: mirror({ update_available: true, download_url: 'http://x/y' }) }, 'check'],
    ['up to date', { pending: false, codexInstalled: true, mirror: mirror({}) }, 'check'],
    ['no mirror answer', { pending: false, codexInstalled: true, mirror: null }, 'check'],
  ] as const)('%s', (_name, given, action) => {
    expect(primary_action(given)).toBe(action)
  })
})
