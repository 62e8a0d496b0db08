// The limit cards of the Usage view: the over-limit banner, the organisation's token cap and the personal
// cost limits an administrator may set.
import { useTranslation } from 'react-i18next'
import { TriangleAlert } from '@/components/icons'
import { Badge } from '@/components/ui/badge'
import { Card } from '@/components/ui/card'
import { SectionLabel } from '@/components/ui/section-label'
import { ToneBar } from '@/components/ui/tone-bar'
import { current_language } from '@/i18n'
import { cn } from '@/lib/cn'
import { format_compact, format_micros } from './formats'
import { type LimitPeriod, type OrgQuotaState, org_quota_figures, seat_limit_rows } from './usage-model'

export function OverLimitBanner({ period }: { period: LimitPeriod }) {
  const { t } = useTranslation()
  return (
    <Card data-testid="usage-over-limit" role="alert" className="flex items-start gap-2 bg-destructive/10 p-3.5 text-sm text-destructive ring-destructive/30">
      <TriangleAlert className="mt-0.5 size-4 shrink-0" aria-hidden />
      <p className="m-0">{t('usage.overLimit', { period: t(period === 'daily' ? 'usage.periodDaily' : 'usage.periodMonthly') })}</p>
    </Card>
  )
}

export function OrgQuotaCard({ state, cap }: { state: OrgQuotaState; cap: number }) {
  const { t } = useTranslation()
  const lang = current_language()
  const { percent, near, remaining } = org_quota_figures(state.usedTokens, cap)
  return (
    <section data-testid="usage-org-quota" data-near-limit={near}>
      <SectionLabel label={t('usage.orgQuotaTitle')} action={<Badge variant="outline">Team</Badge>} />
      <Card className={cn('flex flex-col gap-2 p-3.5', near && 'ring-2 ring-warning')}>
        <span className="text-2xl font-semibold tabular-nums">{format_compact(state.usedTokens, lang)}</span>
        <div className="flex items-baseline justify-between gap-3 text-xs text-muted-foreground">
          <span>{t('usage.orgQuotaUsed', { cap: format_compact(cap, lang) })}</span>
          <span>{t('usage.orgQuotaRemaining', { value: format_compact(remaining, lang) })}</span>
        </div>
        <ToneBar percent={percent} tone={near ? 'warning' : 'brand'} testId="usage-bar" />
        {near && (
          <p data-testid="usage-org-near-limit" className="m-0 flex items-center gap-1.5 text-xs text-warning">
            <TriangleAlert className="size-3.5 shrink-0" aria-hidden />
            {t('usage.orgQuotaNearLimit')}
          </p>
        )}
      </Card>
      <p className="m-0 mt-1.5 px-0.5 text-xs text-muted-foreground">{t('usage.orgQuotaScopeNote')}</p>
    </section>
  )
}

export function SeatLimitsCard({ state }: { state: OrgQuotaState }) {
  const { t } = useTranslation()
  const rows = seat_limit_rows(state)
  return (
    <section data-testid="usage-seat-limits">
      <SectionLabel label={t('usage.seatLimitTitle')} action={<Badge variant="outline">Team</Badge>} />
      {rows.length === 0 ? (
        <Card data-testid="usage-seat-no-limit" className="flex flex-col gap-1 p-3.5">
          <span className="text-sm font-medium">{t('usage.seatNoLimit')}</span>
          <span className="text-xs text-muted-foreground">{t('usage.seatNoLimitDesc')}</span>
        </Card>
      ) : (
        <>
          <Card className="flex flex-col gap-3 p-3.5">
            {rows.map((row) => (
              <div key={row.period} data-testid={`usage-seat-${row.period}`} className="flex flex-col gap-1.5">
                <div className="flex items-baseline justify-between gap-3 text-xs">
                  <span className="text-muted-foreground">{t(row.period === 'daily' ? 'usage.seatDailyLabel' : 'usage.seatMonthlyLabel')}</span>
                  <span className="font-medium tabular-nums">
                    {format_micros(row.used)} / {format_micros(row.limit)}
                  </span>
                </div>
                <ToneBar percent={row.percent} tone={row.tone} testId="usage-bar" />
                <span className="text-right text-xs text-muted-foreground">{t('usage.seatRemaining', { value: format_micros(row.remaining) })}</span>
              </div>
            ))}
          </Card>
          <p className="m-0 mt-1.5 px-0.5 text-xs text-muted-foreground">{t('usage.seatScopeNote')}</p>
        </>
      )}
    </section>
  )
}
