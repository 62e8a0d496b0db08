// The figure cards of the Usage view: the subscription quota, the member's tokens, cost by model, and where
// usage is audited.
import { useTranslation } from 'react-i18next'
import type { DashboardData } from '@/app/dashboard/dashboard-data'
import { ArrowUpRight, Building } from '@/components/icons'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { SectionLabel } from '@/components/ui/section-label'
import { ToneBar } from '@/components/ui/tone-bar'
import { current_language } from '@/i18n'
import { bar_percent } from '@/lib/bar'
import { format_compact, format_dollars } from './formats'
import { open_upgrade_page } from './upgrade-link'
import { by_model_percent, type OrgQuotaState } from './usage-model'

export function SubscriptionCard({ usage, tier }: { usage: DashboardData['usage']; tier: string }) {
  const { t } = useTranslation()
  return (
    <section data-testid="usage-subscription">
      <SectionLabel label={t('usage.periodQuota', { period: usage.period }).trim()} action={tier !== '' && <Badge variant="brand">{tier}</Badge>} />
      <Card className="flex flex-col gap-2 p-3.5">
        <span className="text-2xl font-semibold tabular-nums">${format_dollars(usage.used)}</span>
        <div className="flex items-baseline justify-between gap-3 text-xs text-muted-foreground">
          <span>{t('usage.used', { quota: String(usage.quota) })}</span>
          <span>{t('usage.remaining', { value: format_dollars(Math.max(0, usage.quota - usage.used)) })}</span>
        </div>
        <ToneBar percent={bar_percent(usage.used, usage.quota)} testId="usage-bar" />
      </Card>
    </section>
  )
}

export function TokensCard({ state, team }: { state: OrgQuotaState; team: boolean }) {
  const { t } = useTranslation()
  return (
    <section data-testid="usage-tokens">
      <SectionLabel label={t('usage.tokensTitle')} action={<Badge>{t('usage.personalBadge')}</Badge>} />
      <Card className="flex flex-col gap-1 p-3.5">
        <span className="text-2xl font-semibold tabular-nums">{format_compact(state.usedTokens, current_language())}</span>
        <span className="text-xs text-muted-foreground">{t(team ? 'usage.tokensThisPeriodOrg' : 'usage.tokensThisPeriodPersonal')}</span>
        {team && <p className="m-0 mt-1 text-xs text-muted-foreground">{t('usage.personalScopeNote')}</p>}
      </Card>
    </section>
  )
}

export function ByModelCard({ rows }: { rows: DashboardData['usage']['byModel'] }) {
  const { t } = useTranslation()
  return (
    <section data-testid="usage-by-model">
      <SectionLabel label={t('usage.byModel')} />
      <Card className="flex flex-col gap-3 p-3.5">
        {rows.map((row, index) => (
          <div key={`${index}:${row.model}`} className="flex flex-col gap-1.5">
            <div className="flex items-baseline justify-between gap-3 text-xs">
              <span className="min-w-0 truncate font-mono">{row.model}</span>
              <span className="font-medium tabular-nums">${format_dollars(row.cost)}</span>
            </div>
            <ToneBar percent={by_model_percent(row.cost, rows)} testId="usage-bar" />
            <span className="text-right text-xs text-muted-foreground">{t('usage.calls', { count: row.calls })}</span>
          </div>
        ))}
      </Card>
    </section>
  )
}

export function CentralAuditCard({ team }: { team: boolean }) {
  const { t } = useTranslation()
  return (
    <section data-testid="usage-central-audit">
      <SectionLabel label={t('usage.centralAudit')} action={<Badge variant="outline">Team</Badge>} />
      <Card className="flex items-start gap-3 p-3.5">
        <Building className="mt-0.5 size-4 shrink-0 text-muted-foreground" aria-hidden />
        <div className="flex min-w-0 flex-1 flex-col gap-1">
          <span className="text-sm font-medium">{t(team ? 'usage.orgAggTitle' : 'usage.aggTitle')}</span>
          <span className="text-xs text-muted-foreground">{t(team ? 'usage.orgAggDesc' : 'usage.aggDesc')}</span>
        </div>
        {!team && (
          <Button variant="brand" size="sm" data-testid="usage-upgrade" onClick={open_upgrade_page}>
            {t('usage.upgrade')}
            <ArrowUpRight className="size-3.5" aria-hidden />
          </Button>
        )}
      </Card>
    </section>
  )
}
