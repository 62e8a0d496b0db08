// The Codex version check against the organisation's download mirror.
import { useCallback, useEffect, useState } from 'react'
import { invoke } from '@/lib/native'
import { admin_base_url } from '@/lib/settings'
import { type CodexMirrorUpdate, read_mirror_update } from './codex-mirror'

export function useMirrorCheck() {
  const [mirror, setMirror] = useState<CodexMirrorUpdate | null>(null)
  const [checking, setChecking] = useState(false)
  const check = useCallback(async () => {
    setChecking(true)
    try {
      setMirror(read_mirror_update(await invoke('codex_mirror_update_check', { adminUrl: admin_base_url })))
    } catch {
      setMirror(null)
    } finally {
      setChecking(false)
    }
  }, [])
  useEffect(() => {
    void check()
  }, [check])
  return { mirror, checking, check }
}
