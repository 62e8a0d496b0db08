// Plugin market: the Codex plugins by marketplace, each with its switch.
import { useTranslation } from 'react-i18next'
import { useDashboardData } from '@/app/dashboard/contexts'
import type { MarketplaceGroup } from '@/app/dashboard/dashboard-data'
import { Check, Plug } from '@/components/icons'
import { Badge } from '@/components/ui/badge'
import { Card } from '@/components/ui/card'
import { ViewHeader } from '@/components/ui/view-header'
import { show_message } from '@/app/message/show-message'
import { PluginSwitch } from './plugin-switch'
import { usePluginGroups } from './use-plugin-groups'

function PluginGroup({ group, onToggle }: { group: MarketplaceGroup; onToggle: (name: string, was: boolean) => void }) {
  const { t } = useTranslation()
  const on = group.items.filter((item) => item.enabled).length
  return (
    <section data-testid={`plugin-group-${group.marketplace}`}>
      <div className="mb-1.5 flex items-center gap-2 px-0.5">
        <h2 className="m-0 font-mono text-xs font-medium text-muted-foreground">{group.marketplace}</h2>
        <Badge>{t('pluginsPage.enabledCount', { on, total: group.items.length })}</Badge>
      </div>
      <Card className="divide-y divide-border">
        {group.items.map((item) => (
          <div key={item.name} className="flex items-center gap-3 px-3.5 py-2.5">
            <span aria-hidden className="grid size-7 shrink-0 place-items-center rounded-md bg-muted font-mono text-xs text-muted-foreground">
              {Array.from(item.name).slice(0, 2).join('')}
            </span>
            <span className="min-w-0 flex-1 truncate font-mono text-sm">{item.name}</span>
            {item.enabled ? (
              <Badge variant="success">
                <Check className="mr-1 size-3" aria-hidden />
                {t('pluginsPage.enabled')}
              </Badge>
            ) : (
              <Badge>{t('pluginsPage.disabled')}</Badge>
            )}
            <PluginSwitch marketplace={group.marketplace} name={item.name} enabled={item.enabled} onToggle={() => onToggle(item.name, item.enabled)} />
          </div>
        ))}
      </Card>
    </section>
  )
}

export function MarketView() {
  const { t } = useTranslation()
  const data = useDashboardData()
  const { groups, toggle } = usePluginGroups(data.plugins, (text) => void show_message(t('store.toggleFailed', { msg: text })))
  return (
    <div className="flex h-full flex-col">
      <ViewHeader icon={<Plug className="size-4" aria-hidden />} title={t('shell.nav.market')} />
      <div className="flex flex-col gap-5 overflow-y-auto p-4">
        {groups.map((group) => (
          <PluginGroup key={group.marketplace} group={group} onToggle={(name, was) => void toggle(group.marketplace, name, was)} />
        ))}
      </div>
    </div>
  )
}
