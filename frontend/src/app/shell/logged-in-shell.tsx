// The signed-in shell: it owns the dashboard record and gives every view the record and the root's operations.
import type { Message } from '@/i18n'
import { Suspense, useEffect, useState } from 'react'
import { ActivityRefreshContext, DashboardContext } from '@/app/dashboard/contexts'
import { dashboard_health } from '@/app/dashboard/health'
import { useDashboard } from '@/app/dashboard/use-dashboard'
import { SelftestProvider } from '@/app/selftest/selftest-context'
import { apply_theme, read_theme } from '@/lib/theme'
import { useViewTiming } from '@/lib/view-timings'
import type { ViewKey } from './navigation'
import { RestartBanner, useRestartBanner } from './restart-banner'
import { Sidebar } from './sidebar'
import { preload_view_chunks } from './view-chunks'
import { CurrentView } from './views'

export interface ShellOperations {
  onLogout: () => void
  onResync: () => Promise<Message>
  onInstallCodex: () => void
  onCheckUpdate: () => void
  /** Starts the connection self-test; its rows arrive as an event. */
  runSelftest?: () => Promise<unknown>
}

export function LoggedInShell({ onLogout, onResync, onInstallCodex, onCheckUpdate, runSelftest }: ShellOperations) {
  const { data, activity } = useDashboard()
  const [current, setCurrent] = useState<ViewKey>('overview')
  const banner = useRestartBanner()
  useViewTiming(current)
  useEffect(() => apply_theme(read_theme()), [])
  // After the first frame, so the chunks never hold up the shell's first showing.
  useEffect(() => {
    const frame = requestAnimationFrame(() => void preload_view_chunks())
    return () => cancelAnimationFrame(frame)
  }, [])
  return (
    <DashboardContext.Provider value={data}>
      <ActivityRefreshContext.Provider value={activity}>
        <SelftestProvider runner={runSelftest}>
          <div className="flex h-full w-full bg-sidebar" data-quarn-ui-ready="workspace" data-testid="logged-in-shell">
            <Sidebar
              current={current}
              onNavigate={setCurrent}
              health={dashboard_health(data)}
              onLogout={onLogout}
              onResync={onResync}
              onInstallCodex={onInstallCodex}
            />
            <div className="flex min-w-0 flex-1 flex-col">
              {data.codex.running && !banner.dismissed && <RestartBanner identity={banner.identity} onDismiss={banner.dismiss} />}
              <main className="m-2 flex min-h-0 flex-1 flex-col overflow-auto rounded-xl bg-background ring-1 ring-foreground/5">
                <Suspense fallback={null}>
                  <CurrentView
                    view={current}
                    onNavigate={setCurrent}
                    onLogout={onLogout}
                    onInstallCodex={onInstallCodex}
                    onCheckUpdate={onCheckUpdate}
                  />
                </Suspense>
              </main>
            </div>
          </div>
        </SelftestProvider>
      </ActivityRefreshContext.Provider>
    </DashboardContext.Provider>
  )
}
