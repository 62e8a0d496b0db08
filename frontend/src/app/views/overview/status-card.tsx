// The Overview's headline: whether Codex and the gateway both work, and whose workspace this is.
import { useTranslation } from 'react-i18next'
import { Badge } from '@/components/ui/badge'
import { Card } from '@/components/ui/card'
import { StatusDot } from '@/components/ui/status-dot'

export function StatusCard({ good, models, workspace, tier }: { good: boolean; models: number; workspace: string; tier: string }) {
  const { t } = useTranslation()
  return (
    <Card className="flex items-center gap-4 p-4" data-testid="overview-status">
      <div className="min-w-0 flex-1">
        <div role="status" className="flex items-center gap-2 text-base font-semibold">
          <StatusDot status={good ? 'ok' : 'warn'} pulse={good} />
          <h2 className="m-0 text-base font-semibold">{good ? t('overview.allGood') : t('overview.needsAttention')}</h2>
        </div>
        {/* The line claims a working connection, so it stands only in the good state. */}
        {good && <p className="m-0 mt-1 text-xs text-muted-foreground">{t('overview.heroSub', { count: models })}</p>}
      </div>
      <div className="flex shrink-0 items-center gap-1.5">
        {workspace !== '' && <Badge variant="outline">{workspace}</Badge>}
        {tier !== '' && <Badge variant="brand">{tier}</Badge>}
      </div>
    </Card>
  )
}
