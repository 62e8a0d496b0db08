// The record list with its refresh: a visible-only timer while on screen, and the header's forced refresh.
import { useEffect, useRef } from 'react'
import { useTranslation } from 'react-i18next'
import { useActivityRefresh, useDashboardData } from '@/app/dashboard/contexts'
import type { ActivityRow } from '@/app/dashboard/dashboard-data'
import { ChevronRight, Download, RefreshCw, Scroll, TriangleAlert } from '@/components/icons'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { Badge } from '@/components/ui/badge'
import { SectionLabel } from '@/components/ui/section-label'
import { ViewHeader } from '@/components/ui/view-header'
import { cn } from '@/lib/cn'
import { visible_interval } from '@/lib/visible-interval'
import { KindBadge, StatusBadge } from './badges'
import { export_audit } from './export-audit'

export function ActivityList({ onOpen }: { onOpen: (row: ActivityRow) => void }) {
  const { t } = useTranslation()
  const { activity } = useDashboardData()
  const { available, refreshActivity, isRefreshing, hasError } = useActivityRefresh()
  const refresh = useRef(refreshActivity)
  refresh.current = refreshActivity

  useEffect(() => {
    if (!available) return
    return visible_interval({ refresh: () => void refresh.current() })
  }, [available])

  return (
    <div className="flex h-full min-h-0 flex-col">
      <ViewHeader
        icon={<Scroll className="size-4" aria-hidden />}
        title={t('activity.title')}
        action={
          <Button
            variant="ghost"
            size="sm"
            data-testid="activity-refresh"
            title={t('activity.refreshTitle')}
            disabled={isRefreshing || !available}
            onClick={() => void refreshActivity({ force: true })}
          >
            <RefreshCw className={cn('size-4', isRefreshing && 'animate-spin')} aria-hidden />
            {t(isRefreshing ? 'activity.refreshing' : 'activity.refresh')}
          </Button>
        }
      />
      <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-auto p-4">
        {hasError && (
          <p role="alert" className="m-0 flex items-center gap-2 text-sm text-destructive" data-testid="activity-refresh-failed">
            <TriangleAlert className="size-4 shrink-0" aria-hidden />
            {t('activity.refreshFailed')}
          </p>
        )}
        <section>
          <SectionLabel label={t('activity.localAudit')} action={<Badge>{t('activity.localStore')}</Badge>} />
          <Card className="overflow-hidden">
            {activity.length === 0 ? (
              <p className="m-0 p-6 text-center text-sm text-muted-foreground">{t('activity.empty')}</p>
            ) : (
              <ul className="m-0 list-none divide-y divide-border p-0">
                {activity.map((row, n) => (
                  <li key={`${row.id}:${n}`}>
                    <Row row={row} onOpen={onOpen} />
                  </li>
                ))}
              </ul>
            )}
          </Card>
        </section>
        <div>
          <Button variant="outline" size="xs" data-testid="activity-export" onClick={() => void export_audit()}>
            <Download className="size-3.5" aria-hidden />
            {t('activity.exportLog')}
          </Button>
        </div>
      </div>
    </div>
  )
}

function Row({ row, onOpen }: { row: ActivityRow; onOpen: (row: ActivityRow) => void }) {
  return (
    <button
      type="button"
      data-testid="activity-row"
      onClick={() => onOpen(row)}
      className="flex w-full items-center gap-3 px-3 py-2.5 text-left outline-none hover:bg-muted/60 focus-visible:ring-[3px] focus-visible:ring-ring/50 focus-visible:ring-inset"
    >
      <span className="min-w-28 shrink-0 text-right font-mono text-xs whitespace-nowrap text-muted-foreground">{row.when}</span>
      <KindBadge kind={row.kind} />
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="truncate text-sm">{row.summary}</span>
        {row.detail !== '' && <span className="truncate text-xs text-muted-foreground">{row.detail}</span>}
      </span>
      <StatusBadge status={row.status} />
      <ChevronRight className="size-4 shrink-0 text-muted-foreground" aria-hidden />
    </button>
  )
}
