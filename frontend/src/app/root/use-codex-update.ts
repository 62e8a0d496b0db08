// The Codex app's own update state: checked at start and every minute, and the one-click update.
import { useCallback, useEffect, useRef, useState } from 'react'
import { show_message } from '@/app/message/show-message'
import { translate } from '@/i18n'
import { error_text, invoke, request } from '@/lib/native'

export interface CodexUpdate {
  installed: string | null
  latest: string | null
  update_available: boolean
}

export const CODEX_UPDATE_CHECK_INTERVAL_MS = 60_000

export function useCodexUpdate(diag: (line: string) => void) {
  const [update, setUpdate] = useState<CodexUpdate | null>(null)
  const [updating, setUpdating] = useState(false)
  const latest_diag = useRef(diag)
  latest_diag.current = diag

  useEffect(() => {
    const check = () =>
      request<CodexUpdate>('codex_check_update').then(
        (answer) => setUpdate(answer),
        () => {},
      )
    void check()
    const timer = setInterval(check, CODEX_UPDATE_CHECK_INTERVAL_MS)
    return () => clearInterval(timer)
  }, [])

  const runUpdate = useCallback(async () => {
    setUpdating(true)
    try {
      const answer = await invoke<unknown>('codex_update')
      latest_diag.current(`update: ${typeof answer === 'string' ? answer : JSON.stringify(answer)}`)
      setUpdate(await request<CodexUpdate>('codex_check_update').catch(() => null))
    } catch (value) {
      await show_message({ message: translate('update.failed', { msg: error_text(value) }), tone: 'error' })
    } finally {
      setUpdating(false)
    }
  }, [])

  return { update, updating, runUpdate }
}

export type CodexUpdateState = ReturnType<typeof useCodexUpdate>
