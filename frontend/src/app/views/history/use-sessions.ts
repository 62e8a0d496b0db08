// The session list as the native side delivers it: the rows that lead it as soon as they are known, then
// the whole list, which always replaces them.
import { useEffect, useState } from 'react'
import { invoke, listen } from '@/lib/native'
import { note_moment } from '@/lib/view-timings'
import { type SessionRow, session_list } from './sessions'

/** Carries the first rows of the list while `codex_sessions` reads the rest. */
export const SESSIONS_FIRST_EVENT = 'codex-sessions-first'

export interface SessionsState {
  /** Absent while nothing has arrived. */
  sessions: SessionRow[] | null
  /** The whole list has arrived. */
  complete: boolean
}

export function useSessions(): SessionsState {
  const [state, setState] = useState<SessionsState>({ sessions: null, complete: false })

  useEffect(() => {
    let gone = false
    let complete = false
    let stop: (() => void) | null = null
    const whole = (sessions: SessionRow[]) => {
      note_moment('got_all')
      complete = true
      if (!gone) setState({ sessions, complete: true })
    }
    const ask = () => {
      if (gone) return
      note_moment('asked')
      invoke('codex_sessions').then(
        (value) => whole(session_list(value)),
        () => whole([]),
      )
    }
    // Listening first, so rows sent before the answer are not missed; without a listener the list still comes whole.
    listen(SESSIONS_FIRST_EVENT, ({ payload }) => {
      const rows = session_list(payload)
      if (gone || complete || rows.length === 0) return
      note_moment('got_first')
      setState({ sessions: rows, complete: false })
    }).then(
      (unlisten) => {
        if (gone) unlisten()
        else stop = unlisten
        ask()
      },
      ask,
    )
    return () => {
      gone = true
      stop?.()
    }
  }, [])

  return state
}
