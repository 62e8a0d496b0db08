// Apply defaults and clean up: the confirmation before them, the running check at every press, and the
// message each run leaves.
import { useEffect, useRef, useState } from 'react'
import { raise_dom_event } from '@/lib/dom-events'
import { error_text, invoke } from '@/lib/native'
import {
  asks_codex_running,
  type CodexOperation,
  type ConfirmationEvent,
  type ConfirmationState,
  next_confirmation,
  no_confirmation,
  operation_failure,
} from './codex-operations'

const operation_commands: Record<CodexOperation, string> = {
  recommended: 'apply_codex_recommended_defaults',
  cleanup: 'cleanup_codex_managed',
}

/** A returned text as it is, or a dictionary text (kept as a key so it follows a language change). */
export type OperationMessage = { text: string } | { key: string; values?: Record<string, string> }

async function codex_running(): Promise<boolean> {
  try {
    return (await invoke<boolean>('codex_running')) === true
  } catch {
    return false
  }
}

export function useCodexOperations() {
  const [confirmation, setConfirmation] = useState<ConfirmationState>(no_confirmation)
  const [busy, setBusy] = useState(false)
  const [message, setMessage] = useState<OperationMessage | null>(null)
  const asking = useRef(false)
  const current = useRef(confirmation)
  current.current = confirmation
  const shown = useRef(true)
  useEffect(() => {
    shown.current = true
    return () => {
      shown.current = false
    }
  }, [])

  const run = async (operation: CodexOperation) => {
    setBusy(true)
    try {
      const text = await invoke<unknown>(operation_commands[operation])
      if (operation === 'cleanup') raise_dom_event('quarn:codex-given-back')
      if (shown.current) setMessage(typeof text === 'string' && text !== '' ? { text } : null)
    } catch (failure) {
      if (shown.current) setMessage(operation_failure(operation, error_text(failure)))
    } finally {
      if (shown.current) setBusy(false)
    }
  }

  const step = async (kind: ConfirmationEvent['kind']) => {
    // One press at a time: a second press while Codex is being asked about would run twice. Cancel
    // always goes through; the answer that comes back then finds nothing pending.
    if (asking.current && kind !== 'cancel') return
    if (kind === 'apply-defaults' || kind === 'clean-up') setMessage(null)
    let running = false
    if (asks_codex_running(current.current, kind)) {
      asking.current = true
      running = await codex_running()
      asking.current = false
    }
    if (!shown.current) return
    const event = (kind === 'apply-defaults' || kind === 'confirm' ? { kind, codexRunning: running } : { kind }) as ConfirmationEvent
    const next = next_confirmation(current.current, event)
    current.current = next.state
    setConfirmation(next.state)
    if (next.run !== null) await run(next.run)
  }

  return {
    pending: confirmation.pending,
    stillRunning: confirmation.stillRunning,
    busy,
    message,
    applyDefaults: () => step('apply-defaults'),
    cleanUp: () => step('clean-up'),
    confirm: () => step('confirm'),
    cancel: () => step('cancel'),
  }
}
