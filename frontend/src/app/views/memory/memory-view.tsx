// Codex's memories of earlier sessions, newest first, read-only. Rows are keyed by position and thread, so
// two memories of the same thread both show.
import { useTranslation } from 'react-i18next'
import { useDashboardData } from '@/app/dashboard/contexts'
import type { MemoryRow } from '@/app/dashboard/dashboard-data'
import { Brain, MessageSquareText } from '@/components/icons'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { SectionLabel } from '@/components/ui/section-label'
import { ViewHeader } from '@/components/ui/view-header'

export function MemoryView() {
  const { t } = useTranslation()
  const { memories, enhancements } = useDashboardData()
  return (
    <div className="flex h-full flex-col">
      <ViewHeader icon={<Brain className="size-4" aria-hidden />} title={t('memoryPage.title')} />
      <div className="flex flex-col gap-3 p-4">
        <section>
          <SectionLabel
            label={t('memoryPage.section')}
            action={
              <Badge variant={enhancements.memory ? 'success' : 'neutral'}>
                {enhancements.memory ? t('memoryPage.on') : t('memoryPage.off')}
              </Badge>
            }
          />
          <p className="m-0 px-0.5 text-xs leading-relaxed text-muted-foreground">{t('memoryPage.desc')}</p>
        </section>
        {memories.length === 0 ? (
          <p data-testid="memory-empty" className="m-0 py-10 text-center text-sm text-muted-foreground">
            {t('memoryPage.empty')}
          </p>
        ) : (
          <ul className="m-0 flex list-none flex-col gap-2 p-0">
            {memories.map((row, index) => (
              <MemoryCard key={`${index}:${row.thread}`} row={row} />
            ))}
          </ul>
        )}
      </div>
    </div>
  )
}

function MemoryCard({ row }: { row: MemoryRow }) {
  const { t } = useTranslation()
  return (
    <li data-testid="memory-row" data-thread={row.thread}>
      <Card className="flex gap-3 p-3.5">
        <MessageSquareText className="mt-0.5 size-4 shrink-0 text-muted-foreground" aria-hidden />
        <div className="flex min-w-0 flex-1 flex-col gap-1.5">
          <div className="flex min-w-0 items-baseline gap-3">
            <h2 className="m-0 min-w-0 flex-1 truncate font-mono text-sm font-medium" title={row.thread}>
              {row.thread}
            </h2>
            <span className="shrink-0 text-xs text-muted-foreground">{row.when}</span>
          </div>
          <p className="m-0 text-xs leading-relaxed [overflow-wrap:anywhere] whitespace-pre-wrap text-foreground/90">{row.summary}</p>
          <div className="flex items-center justify-between gap-2">
            <Badge variant="brand">{t('memoryPage.cite', { count: row.usage })}</Badge>
            <Button variant="outline" size="xs" disabled>
              {t('memoryPage.viewSource')}
            </Button>
          </div>
        </div>
      </Card>
    </li>
  )
}
