// The shell's left column: drag strip, navigation, health line and the account menu.
import type { Message } from '@/i18n'
import { useTranslation } from 'react-i18next'
import { AccountMenu } from '@/app/account/account-menu'
import { InstallCodexButton } from '@/app/codex/install-codex-button'
import { LaunchCodexButton } from '@/app/codex/launch-codex-button'
import type { Health } from '@/app/dashboard/health'
import { useDashboardData } from '@/app/dashboard/contexts'
import { StatusDot } from '@/components/ui/status-dot'
import { DRAG_REGION_ATTRIBUTE } from '@/lib/bridge-types'
import { cn } from '@/lib/cn'
import { invoke } from '@/lib/native'
import { page_features } from '@/lib/platform'
import { mark_navigation } from '@/lib/view-timings'
import { type ViewKey, visible_navigation } from './navigation'

export interface SidebarProps {
  current: ViewKey
  onNavigate: (key: ViewKey) => void
  health: Health
  onLogout: () => void
  onResync: () => Promise<Message>
  onInstallCodex: () => void
}

export function Sidebar({ current, onNavigate, health, onLogout, onResync, onInstallCodex }: SidebarProps) {
  const { t } = useTranslation()
  const data = useDashboardData()
  const groups = visible_navigation({ remote: page_features.remote, role: data.workspace.role })
  const name = data.account.name || data.account.email || '—'
  return (
    <aside className="flex w-[240px] shrink-0 flex-col text-sidebar-foreground">
      <div
        className="h-7 shrink-0"
        {...{ [DRAG_REGION_ATTRIBUTE]: '' }}
        onDoubleClick={() => void invoke('plugin:window|internal_toggle_maximize').catch(() => {})}
      />
      <nav className="flex-1 overflow-y-auto px-2">
        {groups.map((group) => (
          <div key={group.label} className="mb-3">
            <div className="px-2 pb-1 text-xs font-medium text-muted-foreground">{t(group.label)}</div>
            {group.items.map((item) => {
              const active = item.key === current
              const Icon = item.icon
              return (
                <button
                  key={item.key}
                  type="button"
                  data-testid={item.testId}
                  aria-current={active ? 'page' : undefined}
                  onPointerDown={() => mark_navigation(item.key)}
                  onClick={() => onNavigate(item.key)}
                  className={cn(
                    'flex h-8 w-full items-center gap-2 rounded-lg px-2 text-left text-sm hover:bg-muted',
                    active && 'bg-muted font-medium',
                  )}
                >
                  <Icon className={cn('size-4', active ? 'text-brand' : 'text-muted-foreground')} aria-hidden />
                  {t(item.label)}
                </button>
              )
            })}
          </div>
        ))}
      </nav>
      <div className="flex h-7 shrink-0 items-center gap-1 px-3">
        <button
          type="button"
          data-testid="health-line"
          className="flex min-w-0 flex-1 items-center gap-2 text-xs text-muted-foreground hover:text-foreground"
          onClick={() => onNavigate('overview')}
        >
          <StatusDot status={health.status} pulse={health.status === 'ok'} />
          <span className="truncate">{t(health.key)}</span>
        </button>
        {data.codex.installed && !data.codex.running && <LaunchCodexButton variant="ghost" />}
        {!data.codex.installed && <InstallCodexButton variant="ghost" testId="sidebar-install-codex" onInstall={onInstallCodex} />}
      </div>
      <AccountMenu
        name={name}
        email={data.account.email}
        showEmail={data.account.name !== '' && data.account.email !== ''}
        tier={data.account.tier}
        onNavigate={onNavigate}
        onLogout={onLogout}
        onResync={onResync}
      />
    </aside>
  )
}
