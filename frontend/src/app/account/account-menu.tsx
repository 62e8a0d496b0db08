// The foot of the sidebar: who is signed in, and a menu with the quota card, the self-test, resync, the
// workspace switcher, the preferences and sign-out.
import { useEffect, useRef, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { useDashboardData } from '@/app/dashboard/contexts'
import { QuotaCard } from '@/app/quota/quota-card'
import { useSelftest } from '@/app/selftest/selftest-context'
import type { ViewKey } from '@/app/shell/navigation'
import { ChevronRight, ChevronsUpDown, LogOut, RefreshCw, Settings, Stethoscope } from '@/components/icons'
import { Badge } from '@/components/ui/badge'
import { cn } from '@/lib/cn'
import { raise_dom_event } from '@/lib/dom-events'
import { type Message, message, translate_message } from '@/i18n'
import { error_text } from '@/lib/native'
import { useWorkspaceSwitch } from './use-workspace-switch'
import { WorkspaceSwitcher } from './workspace-switcher'

export const RESYNC_STATUS_MS = 6_000

/** The workspace's name for an id, when the dashboard or the switcher's list knows it. */
function workspace_name(id: string, current: { id: string | null; name: string }, items: ReadonlyArray<{ id: string; name: string }>): string | null {
  if (id === current.id && current.name !== '') return current.name
  const listed = items.find((w) => w.id === id)?.name
  return listed ? listed : null
}

/** The resync line names the workspace rather than showing its id, where the name is known. */
function with_workspace_name(text: Message, name_of: (id: string) => string | null): Message {
  const id = text.values?.workspace
  const name = typeof id === 'string' ? name_of(id) : null
  return name === null ? text : { ...text, values: { ...text.values, workspace: name } }
}

export interface AccountMenuProps {
  name: string
  email: string
  showEmail: boolean
  tier: string
  onNavigate: (key: ViewKey) => void
  onLogout: () => void
  onResync: () => Promise<Message>
}

// Items grow to two lines where a label needs them (the self-test's, in English).
const item_class = 'flex min-h-8 w-full items-center gap-2 rounded-md px-2 py-1 text-left text-sm hover:bg-muted disabled:opacity-60'

export function AccountMenu({ name, email, showEmail, tier, onNavigate, onLogout, onResync }: AccountMenuProps) {
  const { t } = useTranslation()
  const selftest = useSelftest()
  const { usage, workspace } = useDashboardData()
  const [open, setOpen] = useState(false)
  const [busy, setBusy] = useState(false)
  const [status, setStatus] = useState<{ ok: boolean; text: Message } | null>(null)
  const switcher = useWorkspaceSwitch(open)
  const container = useRef<HTMLDivElement>(null)
  const clear_timer = useRef<ReturnType<typeof setTimeout> | null>(null)

  useEffect(() => {
    if (!open) return
    const on_press = (event: MouseEvent) => {
      if (container.current && !container.current.contains(event.target as Node)) setOpen(false)
    }
    document.addEventListener('mousedown', on_press)
    return () => document.removeEventListener('mousedown', on_press)
  }, [open])

  useEffect(() => () => {
    if (clear_timer.current) clearTimeout(clear_timer.current)
  }, [])

  const resync = async () => {
    if (busy) return
    setBusy(true)
    setStatus(null)
    try {
      const text = await onResync()
      setStatus({ ok: true, text: with_workspace_name(text, (id) => workspace_name(id, workspace, switcher.items)) })
      raise_dom_event('quarn:refresh-account')
    } catch (value) {
      setStatus({ ok: false, text: message('shell.footer.resyncFailed', { msg: error_text(value) }) })
    } finally {
      setBusy(false)
      if (clear_timer.current) clearTimeout(clear_timer.current)
      clear_timer.current = setTimeout(() => setStatus(null), RESYNC_STATUS_MS)
    }
  }

  const initial = (name.charAt(0) || '—').toUpperCase()
  return (
    <div ref={container} className="relative p-2">
      {open && (
        <div
          data-testid="account-menu"
          role="menu"
          className="absolute right-2 bottom-full left-2 z-40 mb-1 flex max-h-[calc(100vh-7rem)] flex-col gap-0.5 overflow-y-auto rounded-xl bg-popover p-1.5 text-popover-foreground shadow-lg ring-1 ring-foreground/10"
        >
          <div className="px-2 py-1">
            <div className="truncate text-sm font-medium">{name}</div>
            {showEmail && <div className="truncate text-xs text-muted-foreground">{email}</div>}
          </div>
          <hr className="my-1 border-border" />
          {tier !== '' && (
            <>
              <QuotaCard
                tier={tier}
                used={usage.used}
                quota={usage.quota}
                balance={usage.balance}
                period={usage.period}
                workspaceKind={workspace.kind}
                poolStatus={workspace.poolStatus}
                poolIsOwner={workspace.poolIsOwner}
                poolOwnerEmail={workspace.poolOwnerEmail}
              />
              <hr className="my-1 border-border" />
            </>
          )}
          <button
            type="button"
            data-testid="run-selftest"
            className={item_class}
            disabled={selftest.running}
            onClick={() => {
              setOpen(false)
              selftest.open()
            }}
          >
            <Stethoscope className="size-4 shrink-0" aria-hidden />
            {selftest.running ? t('shell.footer.selftesting') : t('shell.footer.selftestMenu')}
          </button>
          <button type="button" data-testid="resync-config" className={item_class} disabled={busy} onClick={() => void resync()}>
            <RefreshCw className={cn('size-4 shrink-0', busy && 'animate-spin')} aria-hidden />
            {busy ? t('shell.footer.resyncing') : t('shell.footer.resyncMenu')}
          </button>
          <WorkspaceSwitcher state={switcher} />
          <button
            type="button"
            data-testid="open-preferences"
            className={item_class}
            onClick={() => {
              setOpen(false)
              onNavigate('preference')
            }}
          >
            <Settings className="size-4" aria-hidden />
            <span className="flex-1">{t('shell.footer.preferences')}</span>
            <ChevronRight className="size-4 text-muted-foreground" aria-hidden />
          </button>
          <hr className="my-1 border-border" />
          <button
            type="button"
            data-testid="logout"
            className={cn(item_class, 'text-destructive hover:bg-destructive/10')}
            onClick={() => {
              setOpen(false)
              onLogout()
            }}
          >
            <LogOut className="size-4" aria-hidden />
            {t('shell.footer.logout')}
          </button>
        </div>
      )}
      {status && (
        <p
          data-testid="resync-status"
          role="status"
          className={cn(
            'm-0 mb-1 rounded-md px-2 py-1 text-xs',
            status.ok ? 'bg-success/10 text-success' : 'bg-destructive/10 text-destructive',
          )}
        >
          {translate_message(status.text)}
        </p>
      )}
      <button
        type="button"
        data-testid="account-footer"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="flex w-full items-center gap-2 rounded-lg p-1.5 text-left hover:bg-muted"
      >
        <span className="inline-flex size-7 shrink-0 items-center justify-center rounded-full bg-brand text-xs font-semibold text-brand-foreground">
          {initial}
        </span>
        <span className="flex min-w-0 flex-1 flex-col">
          <span className="truncate text-sm font-medium">{name}</span>
          {showEmail && <span className="truncate text-xs text-muted-foreground">{email}</span>}
        </span>
        {tier !== '' && <Badge variant="brand">{tier}</Badge>}
        <ChevronsUpDown className="size-4 shrink-0 text-muted-foreground" aria-hidden />
      </button>
    </div>
  )
}
