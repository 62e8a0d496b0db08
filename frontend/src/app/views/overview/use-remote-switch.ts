// The LAN bridge and cloud relay switches: the state read back after a switch overrides the record's
// value for as long as the view stays open. A failure is only logged; the row keeps its state.
import { useCallback, useEffect, useRef, useState } from 'react'
import { error_text, invoke } from '@/lib/native'

export type RemoteRow = 'lan' | 'cloud'

interface BridgeStatus {
  running?: boolean
}

const commands: Record<RemoteRow, { on: string; off: string; status: string; read: (answer: unknown) => boolean }> = {
  lan: { on: 'bridge_start', off: 'bridge_stop', status: 'bridge_status', read: (a) => (a as BridgeStatus | null)?.running === true },
  cloud: { on: 'relay_start', off: 'relay_stop', status: 'relay_status', read: (a) => a === true },
}

function log_failure(cmd: string, value: unknown): void {
  console.warn(`[overview action] ${cmd} ${error_text(value)}`)
}

export interface RemoteSwitch {
  state: (row: RemoteRow, recorded: boolean) => boolean
  pending: (row: RemoteRow) => boolean
  toggle: (row: RemoteRow, on: boolean) => Promise<void>
}

export function useRemoteSwitch(): RemoteSwitch {
  const [overrides, setOverrides] = useState<Partial<Record<RemoteRow, boolean>>>({})
  const [busy, setBusy] = useState<Partial<Record<RemoteRow, boolean>>>({})
  const alive = useRef(true)
  // Two clicks can land before the row is drawn busy; the second one must not switch again.
  const switching = useRef(new Set<RemoteRow>())
  useEffect(() => {
    alive.current = true
    return () => {
      alive.current = false
    }
  }, [])

  const toggle = useCallback(async (row: RemoteRow, on: boolean) => {
    const { on: start, off: stop, status, read } = commands[row]
    const cmd = on ? stop : start
    if (switching.current.has(row)) return
    switching.current.add(row)
    setBusy((b) => ({ ...b, [row]: true }))
    try {
      try {
        await invoke(cmd)
      } catch (value) {
        log_failure(cmd, value)
        return
      }
      try {
        const answer = await invoke(status)
        if (alive.current) setOverrides((o) => ({ ...o, [row]: read(answer) }))
      } catch (value) {
        log_failure(status, value)
      }
    } finally {
      switching.current.delete(row)
      if (alive.current) setBusy((b) => ({ ...b, [row]: false }))
    }
  }, [])

  return {
    state: (row, recorded) => overrides[row] ?? recorded,
    pending: (row) => busy[row] === true,
    toggle,
  }
}
