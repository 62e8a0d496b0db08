// The Codex version check against the organisation's download mirror. A check the user asked for leaves
// a line with its outcome, since the mirror line alone often reads the same before and after.
import { useCallback, useEffect, useRef, useState } from 'react'
import type { Message } from '@/i18n'
import { invoke } from '@/lib/native'
import { admin_base_url } from '@/lib/settings'
import { type CodexMirrorUpdate, mirror_check_result, read_mirror_update } from './codex-mirror'
import { useResultLine } from './use-result-line'

export function useMirrorCheck() {
  const [mirror, setMirror] = useState<CodexMirrorUpdate | null>(null)
  const [checking, setChecking] = useState(false)
  const [result, showResult] = useResultLine<Message>()
  const shown = useRef(true)
  useEffect(() => {
    shown.current = true
    return () => {
      shown.current = false
    }
  }, [])
  const run = useCallback(async (asked: boolean) => {
    setChecking(true)
    let answer: CodexMirrorUpdate | null = null
    try {
      answer = read_mirror_update(await invoke('codex_mirror_update_check', { adminUrl: admin_base_url }))
    } catch {
      answer = null
    }
    if (!shown.current) return
    setMirror(answer)
    setChecking(false)
    if (asked) showResult(mirror_check_result(answer))
    // The first render's showResult serves for good: it only touches a state setter and a ref.
  }, [])
  useEffect(() => {
    void run(false)
  }, [run])
  return { mirror, checking, check: () => void run(true), result }
}
