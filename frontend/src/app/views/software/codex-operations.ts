// The two Codex-changing operations of Software settings and the confirmation that stands before them:
// a cleanup is always confirmed, and neither runs while Codex does.

export type CodexOperation = 'recommended' | 'cleanup'

export interface PendingOperation {
  operation: CodexOperation
  stage: 'confirm' | 'close'
}

export interface ConfirmationState {
  pending: PendingOperation | null
  stillRunning: boolean
}

/** What the user did, with the answer of the running check where the step asks for one. */
export type ConfirmationEvent =
  | { kind: 'apply-defaults'; codexRunning: boolean }
  | { kind: 'clean-up' }
  | { kind: 'confirm'; codexRunning: boolean }
  | { kind: 'cancel' }

export interface ConfirmationStep {
  state: ConfirmationState
  /** The operation to run now, if the step ends the confirmation with a run. */
  run: CodexOperation | null
}

export const no_confirmation: ConfirmationState = { pending: null, stillRunning: false }

/** Whether the event needs `codex_running` asked before it is applied. */
export function asks_codex_running(state: ConfirmationState, kind: ConfirmationEvent['kind']): boolean {
  if (kind === 'apply-defaults') return state.pending === null
  return kind === 'confirm' && state.pending !== null
}

export function next_confirmation(state: ConfirmationState, event: ConfirmationEvent): ConfirmationStep {
  const stay: ConfirmationStep = { state, run: null }
  const { pending } = state
  switch (event.kind) {
    case 'apply-defaults':
      if (pending !== null) return stay
      if (event.codexRunning) return { state: { pending: { operation: 'recommended', stage: 'close' }, stillRunning: false }, run: null }
      return { state: no_confirmation, run: 'recommended' }
    case 'clean-up':
      if (pending !== null) return stay
      return { state: { pending: { operation: 'cleanup', stage: 'confirm' }, stillRunning: false }, run: null }
    case 'confirm':
      if (pending === null) return stay
      if (!event.codexRunning) return { state: no_confirmation, run: pending.operation }
      if (pending.stage === 'confirm') return { state: { pending: { ...pending, stage: 'close' }, stillRunning: false }, run: null }
      return { state: { pending, stillRunning: true }, run: null }
    case 'cancel':
      return { state: no_confirmation, run: null }
  }
}

/** The native side's own refusal when Codex started between the check and the operation. */
export const CODEX_RUNNING = 'CODEX_RUNNING'

/** The message of a failed operation: the close request for Codex's refusal, else the operation's failure text. */
export function operation_failure(operation: CodexOperation, failure: string): { key: string; values?: { msg: string } } {
  if (failure === CODEX_RUNNING) return { key: 'codex.closeRequired' }
  return { key: operation === 'recommended' ? 'recommended.failed' : 'codex.cleanupFailed', values: { msg: failure } }
}
