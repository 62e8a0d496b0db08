// The phone remote (LAN bridge) and cloud relay rows, each with its state and its switch.
import type { ReactNode } from 'react'
import { useTranslation } from 'react-i18next'
import { Cloud, Wifi } from '@/components/icons'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { SectionLabel } from '@/components/ui/section-label'
import type { RemoteSwitch } from './use-remote-switch'

interface RowProps {
  testId: string
  icon: ReactNode
  title: ReactNode
  sub: string
  on: boolean
  onBadge: string
  offBadge: string
  action: string
  busy: boolean
  onClick: () => void
}

function RemoteRowView({ testId, icon, title, sub, on, onBadge, offBadge, action, busy, onClick }: RowProps) {
  return (
    <div className="flex items-center gap-3 px-4 py-3" data-testid={testId}>
      <span className="inline-flex text-muted-foreground">{icon}</span>
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-1.5 text-sm font-medium">{title}</div>
        <div className="text-xs text-muted-foreground">{sub}</div>
      </div>
      <span role="status" className="inline-flex">
        <Badge variant={on ? 'success' : 'neutral'}>{on ? onBadge : offBadge}</Badge>
      </span>
      <Button variant="outline" size="sm" disabled={busy} aria-busy={busy || undefined} onClick={onClick} data-testid={`${testId}-toggle`}>
        {action}
      </Button>
    </div>
  )
}

export function RemoteSection({ remote, lan, cloud }: { remote: RemoteSwitch; lan: boolean; cloud: boolean }) {
  const { t } = useTranslation()
  return (
    <section>
      <SectionLabel label={<h2 className="m-0 text-xs font-medium">{t('overview.remoteSection')}</h2>} />
      <Card className="divide-y divide-border">
        <RemoteRowView
          testId="overview-lan"
          icon={<Wifi className="size-4" aria-hidden />}
          title={t('overview.lanTitle')}
          sub={t('overview.lanSub')}
          on={lan}
          onBadge={t('overview.lanRunning')}
          offBadge={t('overview.lanStopped')}
          action={lan ? t('overview.stop') : t('overview.start')}
          busy={remote.pending('lan')}
          onClick={() => void remote.toggle('lan', lan)}
        />
        <RemoteRowView
          testId="overview-cloud"
          icon={<Cloud className="size-4" aria-hidden />}
          title={
            <>
              {t('overview.cloudTitle')}
              <Badge variant="brand">Pro</Badge>
            </>
          }
          sub={t('overview.cloudSub')}
          on={cloud}
          onBadge={t('overview.cloudConnected')}
          offBadge={t('overview.cloudDisconnected')}
          action={cloud ? t('overview.disconnect') : t('overview.connect')}
          busy={remote.pending('cloud')}
          onClick={() => void remote.toggle('cloud', cloud)}
        />
      </Card>
    </section>
  )
}
