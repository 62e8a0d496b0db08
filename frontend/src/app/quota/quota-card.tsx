// The quota card under the user's name in the account menu, and the two console buttons below it.
import { useTranslation } from 'react-i18next'
import { open_console_page } from '@/app/console/console-link'
import { ArrowUpRight } from '@/components/icons'
import { Button } from '@/components/ui/button'
import { cn } from '@/lib/cn'
import { type ConsoleLink, console_paths, type QuotaCardModel, type QuotaInputs, quota_card_model } from './quota-model'

const tone_class = { destructive: 'bg-destructive', warning: 'bg-warning', brand: 'bg-brand' } as const

function open_quietly(path: string) {
  open_console_page(path).catch(() => {})
}

function LinkButton({ link, testId }: { link: ConsoleLink; testId?: string }) {
  const { t } = useTranslation()
  return (
    <Button variant="link" size="xs" className="h-auto self-start px-0" data-testid={testId} onClick={() => open_quietly(link.path)}>
      {t(link.label)}
      <ArrowUpRight className="size-3" aria-hidden />
    </Button>
  )
}

function CardBody({ model }: { model: Exclude<QuotaCardModel, { kind: 'none' }> }) {
  const { t } = useTranslation()
  switch (model.kind) {
    case 'org':
      return (
        <div data-testid="account-quota-org" data-destructive={model.destructive} className="flex flex-col gap-1">
          <div className={cn('text-sm font-medium', model.destructive && 'text-destructive')}>{t(model.heading)}</div>
          <div className={cn('text-xs', model.destructive ? 'text-destructive' : 'text-muted-foreground')}>
            {t(model.note)}
            {model.ownerEmail !== null && ` · ${model.ownerEmail}`}
          </div>
          <LinkButton link={model.link} testId="account-quota-link" />
        </div>
      )
    case 'unavailable':
      return (
        <div data-testid="account-quota-unavailable" className="text-xs text-muted-foreground">
          {t('shell.quota.unavailable')}
        </div>
      )
    case 'credits':
      return (
        <div data-testid="account-quota" className="flex flex-col gap-1">
          <div className="flex items-baseline justify-between gap-2">
            <span className="text-xs font-medium text-muted-foreground">{t('shell.quota.creditsLabel')}</span>
            <span className="text-sm font-semibold" data-testid="account-quota-remaining">
              {t('shell.quota.remaining', { value: model.remaining.toFixed(1) })}
            </span>
          </div>
          <div
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(model.percent)}
            aria-label={t('shell.quota.creditsLabel')}
            className="h-1.5 overflow-hidden rounded-full bg-muted"
          >
            <div data-testid="account-quota-bar" data-tone={model.tone} className={cn('h-full rounded-full', tone_class[model.tone])} style={{ width: `${model.percent}%` }} />
          </div>
          <div className="flex items-center justify-between gap-2">
            <span className="text-xs text-muted-foreground">
              {t('shell.quota.usedThisPeriod', { period: model.period, used: model.used.toFixed(1), quota: model.quota })}
            </span>
            <LinkButton link={model.link} testId="account-quota-link" />
          </div>
        </div>
      )
    case 'basic':
      return (
        <div data-testid="account-quota-basic" className="flex flex-col gap-1">
          <div className="text-xs text-muted-foreground">{t('shell.quota.basicTitle')}</div>
          <LinkButton link={model.link} testId="account-quota-link" />
        </div>
      )
  }
}

export function QuotaCard(inputs: QuotaInputs) {
  const { t } = useTranslation()
  const model = quota_card_model(inputs)
  if (model.kind === 'none') return null
  return (
    <div className="flex flex-col gap-2 rounded-lg bg-muted/50 px-2 py-2">
      <CardBody model={model} />
      <div className="flex flex-wrap gap-1">
        <Button
          variant="outline"
          size="xs"
          title={t('shell.quota.openConsoleHint')}
          data-testid="account-open-console"
          onClick={() => open_quietly(console_paths.home)}
        >
          {t('shell.quota.openConsole')}
          <ArrowUpRight className="size-3" aria-hidden />
        </Button>
        <Button
          variant="outline"
          size="xs"
          title={t('shell.quota.manageBillingHint')}
          data-testid="account-manage-billing"
          onClick={() => open_quietly(console_paths.billingPortal)}
        >
          {t('shell.quota.manageBilling')}
          <ArrowUpRight className="size-3" aria-hidden />
        </Button>
      </div>
    </div>
  )
}
