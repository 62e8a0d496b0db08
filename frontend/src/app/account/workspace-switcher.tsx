// Inside the account menu: the user's workspaces, and a confirmed switch with rollback on failure.
import { useEffect, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { useDashboardData } from '@/app/dashboard/contexts'
import { distinct_workspaces, type WorkspaceItem, type WorkspaceList } from '@/app/sign-in/workspaces'
import { Check, ChevronsUpDown, LoaderCircle } from '@/components/icons'
import { Button } from '@/components/ui/button'
import { on_dom_event, raise_dom_event } from '@/lib/dom-events'
import { invoke, request } from '@/lib/native'
import { admin_base_url } from '@/lib/settings'
import { current_workspace_id, marked_active, switch_failure_text, switch_workspace } from './switch-workspace'

async function read_stored_workspace(): Promise<string | null> {
  const value = await invoke<string | null>('keychain_get', { key: 'active_workspace' })
  return typeof value === 'string' && value !== '' ? value : null
}

export function WorkspaceSwitcher({ open }: { open: boolean }) {
  const { t } = useTranslation()
  const data = useDashboardData()
  const [list, setList] = useState<WorkspaceList | null>(null)
  const [storedId, setStoredId] = useState<string | null>(null)
  const [expanded, setExpanded] = useState(false)
  const [switching, setSwitching] = useState<string | null>(null)
  const [error, setError] = useState<string | null>(null)
  const [pending, setPending] = useState<WorkspaceItem | null>(null)

  useEffect(() => {
    if (!open) {
      setExpanded(false)
      setError(null)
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
        read_stored_workspace().then(setStoredId, () => {})
      }),
    [],
  )

  const items = distinct_workspaces(list)
  if (items.length < 2) return null
  const current = current_workspace_id(list, data.workspace.id, storedId)
  const current_name = items.find((w) => w.id === current)?.name ?? ''
  const codex_running = data.codex.running

  const confirm = async () => {
    const target = pending
    setPending(null)
    if (!target || switching !== null || target.id === current) return
    setSwitching(target.id)
    setError(null)
    const previous = storedId
    try {
      await switch_workspace(target.id, previous)
      setStoredId(target.id)
      raise_dom_event('quarn:refresh-account')
      setList((l) => (l ? marked_active(l, target.id) : l))
      setExpanded(false)
      if (codex_running) await invoke('restart_codex').catch(() => {})
    } catch (value) {
      setError(switch_failure_text(value))
    } finally {
      setSwitching(null)
    }
  }

  return (
    <div data-testid="workspace-switcher" className="flex flex-col">
      <button
        type="button"
        className="flex h-8 w-full items-center gap-2 rounded-md px-2 text-left text-sm hover:bg-muted"
        onClick={() => setExpanded((e) => !e)}
      >
        <ChevronsUpDown className="size-4 text-muted-foreground" aria-hidden />
        <span className="shrink-0">{t('shell.footer.switchWorkspace')}</span>
        <span className="ml-auto min-w-0 truncate text-xs text-muted-foreground">{current_name}</span>
      </button>
      {expanded && (
        <div className="flex max-h-48 flex-col overflow-y-auto pl-6">
          {items.map((w) => {
            const is_current = w.id === current
            return (
              <button
                key={w.id}
                type="button"
                aria-pressed={is_current}
                disabled={switching !== null}
                onClick={() => {
                  if (is_current || switching !== null) return
                  setError(null)
                  setPending(w)
                }}
                className="flex h-7 items-center gap-2 rounded-md px-2 text-left text-sm hover:bg-muted disabled:opacity-60"
              >
                <span className="min-w-0 flex-1 truncate">{w.name}</span>
                {switching === w.id && <LoaderCircle className="size-3.5 animate-spin" aria-hidden />}
                {is_current && <Check className="size-3.5 text-brand" aria-hidden />}
              </button>
            )
          })}
        </div>
      )}
      {pending && (
        <div className="m-1 flex flex-col gap-2 rounded-md bg-muted p-2 text-xs" data-testid="switch-workspace-pending">
          <p className="m-0">
            {t(codex_running ? 'shell.footer.switchWorkspaceConfirm' : 'shell.footer.switchWorkspaceConfirmNoRestart')}
          </p>
          <div className="flex justify-end gap-2">
            <Button variant="ghost" size="xs" onClick={() => setPending(null)}>
              {t('common.cancel')}
            </Button>
            <Button variant="brand" size="xs" data-testid="switch-workspace-confirm" onClick={() => void confirm()}>
              {t(codex_running ? 'shell.footer.switchWorkspaceConfirmYes' : 'shell.footer.switchWorkspaceConfirmYesNoRestart')}
            </Button>
          </div>
        </div>
      )}
      {error && (
        <p className="m-0 truncate px-2 text-xs text-destructive" role="alert" title={error}>
          {error}
        </p>
      )}
    </div>
  )
}
