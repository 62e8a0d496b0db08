// One record: its fields as label and value, and the way to report a problem about it.
import { useState } from 'react'
import { useTranslation } from 'react-i18next'
import type { ActivityRow } from '@/app/dashboard/dashboard-data'
import { ArrowLeft, Bug } from '@/components/icons'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { cn } from '@/lib/cn'
import { KindBadge, StatusBadge } from './badges'
import { detail_rows } from './record'
import { ReportDialog } from './report-dialog'

export function ActivityDetail({ row, onBack }: { row: ActivityRow; onBack: () => void }) {
  const { t } = useTranslation()
  const [reporting, setReporting] = useState(false)
  return (
    <div className="flex h-full min-h-0 flex-col">
      <header className="flex h-12 shrink-0 items-center gap-2 border-b border-border px-4">
        <Button variant="ghost" size="sm" data-testid="activity-detail-back" onClick={onBack}>
          <ArrowLeft className="size-4" aria-hidden />
          {t('activity.detail.back')}
        </Button>
        <KindBadge kind={row.kind} />
        <h1 className="m-0 min-w-0 flex-1 truncate text-sm font-medium">{row.summary}</h1>
        <StatusBadge status={row.status} />
      </header>
      <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-auto p-4">
        <Card>
          <dl className="m-0 divide-y divide-border">
            {detail_rows(row).map((d) => (
              <div key={d.field} className="flex gap-4 px-4 py-2 text-sm" data-testid="activity-detail-row" data-field={d.field}>
                <dt className="w-32 shrink-0 text-muted-foreground">{t(`activity.detail.${d.field}`)}</dt>
                <dd className={cn('m-0 min-w-0 flex-1 font-mono text-xs break-all', d.destructive && 'text-destructive')}>{d.value}</dd>
              </div>
            ))}
          </dl>
        </Card>
        <div className="flex items-center justify-between gap-3">
          <p className="m-0 text-xs text-muted-foreground">{t('activity.detail.reportHint')}</p>
          <Button variant="outline" size="sm" data-testid="activity-report-bug" onClick={() => setReporting(true)}>
            <Bug className="size-4" aria-hidden />
            {t('activity.detail.reportBug')}
          </Button>
        </div>
      </div>
      {reporting && <ReportDialog row={row} onClose={() => setReporting(false)} />}
    </div>
  )
}
