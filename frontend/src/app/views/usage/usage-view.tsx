// The member's use against their limits. Only the organisation quota is held here; everything else is read
// from the dashboard on each render, so a dashboard refresh shows at once.
import { Fragment, type ReactNode } from 'react'
import { useTranslation } from 'react-i18next'
import { useDashboardData } from '@/app/dashboard/contexts'
import { Gauge } from '@/components/icons'
import { EmptyState } from '@/components/ui/empty-state'
import { ViewHeader } from '@/components/ui/view-header'
import { OrgQuotaCard, OverLimitBanner, SeatLimitsCard } from './quota-cards'
import { ByModelCard, CentralAuditCard, SubscriptionCard, TokensCard } from './usage-cards'
import { exceeded_period, is_team_member, type UsageCard, usage_cards } from './usage-model'
import { useOrgQuota } from './use-org-quota'

export function UsageView() {
  const { t } = useTranslation()
  const data = useDashboardData()
  const state = useOrgQuota()
  const team = is_team_member(data)
  const period = exceeded_period(state)

  const card = (kind: UsageCard): ReactNode => {
    switch (kind) {
      case 'overLimit':
        return period && <OverLimitBanner period={period} />
      case 'orgQuota':
        return state && state.capTokens !== null && <OrgQuotaCard state={state} cap={state.capTokens} />
      case 'seatLimits':
        return state && <SeatLimitsCard state={state} />
      case 'subscription':
        return <SubscriptionCard usage={data.usage} tier={data.account.tier} />
      case 'tokens':
        return state && <TokensCard state={state} team={team} />
      case 'byModel':
        return <ByModelCard rows={data.usage.byModel} />
      case 'centralAudit':
        return <CentralAuditCard team={team} />
      case 'empty':
        return (
          <div data-testid="usage-empty" className="flex flex-1">
            <EmptyState icon={<Gauge className="size-8" aria-hidden />} label={t('usage.emptyLabel')} />
          </div>
        )
    }
  }

  return (
    <div className="flex h-full flex-col">
      <ViewHeader icon={<Gauge className="size-4" aria-hidden />} title={t('usage.title')} />
      <div className="flex flex-1 flex-col gap-4 p-4">
        {usage_cards(data, state).map((kind) => (
          <Fragment key={kind}>{card(kind)}</Fragment>
        ))}
      </div>
    </div>
  )
}
