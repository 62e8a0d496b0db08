// One connection self-test for the whole signed-in shell: whoever opens it sees the same run, and a run in
// progress is never started twice.
import { createContext, type ReactNode, useCallback, useContext, useEffect, useMemo, useRef, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { error_text, listen } from '@/lib/native'
import type { Unlisten } from '@/lib/bridge-types'
import { SelftestResultsModal } from './selftest-results-modal'
import { type SelftestStep, selftest_rows } from './selftest-step'

export const SELFTEST_DONE_EVENT = 'selftest-done'

export interface Selftest {
  open: () => void
  running: boolean
}

const SelftestContext = createContext<Selftest>({ open: () => {}, running: false })

export function useSelftest(): Selftest {
  return useContext(SelftestContext)
}

export interface SelftestProviderProps {
  /** Starts a run; the rows arrive on "selftest-done". */
  runner?: () => Promise<unknown>
  children: ReactNode
}

export function SelftestProvider({ runner, children }: SelftestProviderProps) {
  const { t } = useTranslation()
  const [shown, setShown] = useState(false)
  const [running, setRunning] = useState(false)
  const [results, setResults] = useState<SelftestStep[] | null>(null)
  const busy = useRef(false)
  const stop = useRef<Unlisten | null>(null)
  const mounted = useRef(true)
  const latest = useRef({ runner, t })
  latest.current = { runner, t }

  useEffect(() => {
    mounted.current = true
    return () => {
      mounted.current = false
      stop.current?.()
      stop.current = null
    }
  }, [])

  const open = useCallback(() => {
    setShown(true)
    if (busy.current) return
    busy.current = true
    setRunning(true)
    setResults(null)
    const finish = (rows: SelftestStep[]) => {
      if (!busy.current) return
      busy.current = false
      stop.current?.()
      stop.current = null
      if (!mounted.current) return
      setResults(rows)
      setRunning(false)
    }
    const failed = (value: unknown) =>
      finish([{ step: latest.current.t('shell.footer.selftestExecFailed'), ok: false, http_status: null, detail: error_text(value) }])
    const run = latest.current.runner
    if (!run) {
      finish([])
      return
    }
    listen(SELFTEST_DONE_EVENT, (event) => finish(selftest_rows(event.payload))).then(
      (unlisten) => {
        if (!busy.current || !mounted.current) {
          unlisten()
          return
        }
        stop.current = unlisten
        run().catch(failed)
      },
      // Without the subscription the rows could never arrive; say so instead of waiting forever.
      failed,
    )
  }, [])

  const value = useMemo(() => ({ open, running }), [open, running])
  return (
    <SelftestContext.Provider value={value}>
      {children}
      {shown && <SelftestResultsModal results={results} onClose={() => setShown(false)} />}
    </SelftestContext.Provider>
  )
}
