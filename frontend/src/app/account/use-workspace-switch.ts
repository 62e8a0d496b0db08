// The switcher's state. It lives with the account menu, not with its open panel: closing the menu during a
// switch must not forget the switch, or a reopened menu would let a second one start beside it.
import { useCallback, useEffect, useRef, useState } from 'react'
import { useDashboardData } from '@/app/dashboard/contexts'
import { distinct_workspaces, type WorkspaceItem, type WorkspaceList } from '@/app/sign-in/workspaces'
import type { Message } from '@/i18n'
import { on_dom_event, raise_dom_event } from '@/lib/dom-events'
import { invoke, request } from '@/lib/native'
import { admin_base_url } from '@/lib/settings'
import { current_workspace_id, marked_active, switch_failure, switch_workspace } from './switch-workspace'

async function read_stored_workspace(): Promise<string | null> {
  const value = await invoke<string | null>('keychain_get', { key: 'active_workspace' })
  return typeof value === 'string' && value !== '' ? value : null
}

export function useWorkspaceSwitch(open: boolean) {
  const data = useDashboardData()
  const [list, setList] = useState<WorkspaceList | null>(null)
  const [storedId, setStoredId] = useState<string | null>(null)
  const [expanded, setExpanded] = useState(false)
  const [switching, setSwitching] = useState<string | null>(null)
  const [error, setError] = useState<Message | null>(null)
  const [pending, setPending] = useState<WorkspaceItem | null>(null)
  // Read synchronously, so that two confirmations in one turn cannot both pass the guard.
  const running = useRef(false)
  const mounted = useRef(true)
  useEffect(() => {
    mounted.current = true
    return () => {
      mounted.current = false
    }
  }, [])

  useEffect(() => {
    if (!open) {
      setExpanded(false)
      setError(null)
      setPending(null)
      return
    }
    let closed = false
    request<WorkspaceList>('list_workspaces', { adminUrl: admin_base_url }).then(
      (answer) => !closed && setList(answer ?? null),
      () => !closed && setList(null),
    )
    read_stored_workspace().then(
      (id) => !closed && setStoredId(id),
      () => !closed && setStoredId(null),
    )
    return () => {
      closed = true
    }
  }, [open])

  useEffect(
    () =>
      on_dom_event('quarn:workspace-resolved', () => {
        read_stored_workspace().then((id) => mounted.current && setStoredId(id), () => {})
      }),
    [],
  )

  const items = distinct_workspaces(list)
  const current = current_workspace_id(list, data.workspace.id, storedId)
  const codex_running = data.codex.running

  const choose = useCallback(
    (w: WorkspaceItem) => {
      if (w.id === current || running.current) return
      setError(null)
      setPending(w)
    },
    [current],
  )

  const confirm = async () => {
    const target = pending
    setPending(null)
    if (!target || running.current || target.id === current) return
    running.current = true
    setSwitching(target.id)
    setError(null)
    const previous = storedId
    const restart = codex_running
    try {
      await switch_workspace(target.id, previous)
      if (mounted.current) {
        setStoredId(target.id)
        setList((l) => (l ? marked_active(l, target.id) : l))
        setExpanded(false)
      }
      raise_dom_event('quarn:refresh-account')
      if (restart) await invoke('restart_codex').catch(() => {})
    } catch (value) {
      if (mounted.current) setError(switch_failure(value))
    } finally {
      running.current = false
      if (mounted.current) setSwitching(null)
    }
  }

  return {
    items,
    current,
    codex_running,
    expanded,
    toggleExpanded: () => setExpanded((e) => !e),
    switching,
    error,
    pending,
    choose,
    cancel: () => setPending(null),
    confirm,
  }
}

export type WorkspaceSwitch = ReturnType<typeof useWorkspaceSwitch>
