// Preference: the app's own settings in six groups, each shown on its own.
import { useState } from 'react'
import { useTranslation } from 'react-i18next'
import type { ViewProps } from '@/app/shell/view-props'
import { Info, type LucideIcon, Network, Palette, RefreshCw, Settings, Settings2, ShieldCheck } from '@/components/icons'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { ViewHeader } from '@/components/ui/view-header'
import { AboutGroup } from './about-group'
import { AppearanceGroup } from './appearance-group'
import { GeneralGroup } from './general-group'
import { NetworkGroup } from './network-group'
import { PrivacyGroup } from './privacy-group'
import { UpdatesGroup } from './updates-group'

export type PreferenceGroup = 'general' | 'appearance' | 'network' | 'privacy' | 'updates' | 'about'

const groups: ReadonlyArray<{ key: PreferenceGroup; icon: LucideIcon }> = [
  { key: 'general', icon: Settings2 },
  { key: 'appearance', icon: Palette },
  { key: 'network', icon: Network },
  { key: 'privacy', icon: ShieldCheck },
  { key: 'updates', icon: RefreshCw },
  { key: 'about', icon: Info },
]

function GroupRows({ group, onLogout }: { group: PreferenceGroup; onLogout: () => void }) {
  switch (group) {
    case 'general':
      return <GeneralGroup />
    case 'appearance':
      return <AppearanceGroup />
    case 'network':
      return <NetworkGroup />
    case 'privacy':
      return <PrivacyGroup />
    case 'updates':
      return <UpdatesGroup />
    case 'about':
      return <AboutGroup onLogout={onLogout} />
  }
}

export function PreferenceView({ onLogout }: ViewProps) {
  const { t } = useTranslation()
  const [group, setGroup] = useState<PreferenceGroup>('general')
  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="preference-view">
      <ViewHeader icon={<Settings className="size-4" aria-hidden />} title={t('preference.title')} />
      <div className="flex min-h-0 flex-1">
        <nav className="flex w-40 shrink-0 flex-col gap-0.5 border-r border-border p-2" aria-label={t('preference.title')}>
          {groups.map(({ key, icon: Icon }) => (
            <Button
              key={key}
              variant="ghost"
              size="sm"
              className="justify-start"
              aria-current={key === group ? 'true' : undefined}
              onClick={() => setGroup(key)}
              data-testid={`pref-group-${key}`}
            >
              <Icon className="size-4" aria-hidden />
              {t(`preference.groups.${key}`)}
            </Button>
          ))}
        </nav>
        <div className="min-w-0 flex-1 overflow-y-auto p-4">
          <Card className="px-4 py-1" data-testid={`pref-panel-${group}`}>
            <h2 className="m-0 pt-3 pb-1 text-sm font-medium">{t(`preference.groups.${group}`)}</h2>
            {/* Each group keeps its own state and loses it when another is chosen. */}
            <GroupRows key={group} group={group} onLogout={onLogout} />
          </Card>
        </div>
      </div>
    </div>
  )
}
