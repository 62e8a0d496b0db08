// The first view after sign-in: whether Codex and the gateway work, at a glance, with the ways to fix it.
import { useTranslation } from 'react-i18next'
import { InstallCodexButton } from '@/app/codex/install-codex-button'
import { LaunchCodexButton } from '@/app/codex/launch-codex-button'
import { useDashboardData } from '@/app/dashboard/contexts'
import type { ViewProps } from '@/app/shell/view-props'
import { VersionButton } from '@/app/updates/version-button'
import { WhatsNew } from '@/app/updates/whats-new'
import { LayoutDashboard } from '@/components/icons'
import { ViewHeader } from '@/components/ui/view-header'
import { page_features } from '@/lib/platform'
import { all_good } from './overview-rules'
import { RemoteSection } from './remote-section'
import { SelftestButton } from './selftest-button'
import { StatusCard } from './status-card'
import { StatusTiles } from './status-tiles'
import { useRemoteSwitch } from './use-remote-switch'

export function OverviewView({ onNavigate, onInstallCodex, onCheckUpdate }: Pick<ViewProps, 'onNavigate' | 'onInstallCodex' | 'onCheckUpdate'>) {
  const { t } = useTranslation()
  const data = useDashboardData()
  const remote = useRemoteSwitch()
  const codexAction = data.codex.installed ? (
    <LaunchCodexButton variant="brand" size="sm" />
  ) : (
    <InstallCodexButton variant="brand" size="sm" testId="overview-download-codex" onInstall={onInstallCodex} />
  )
  return (
    <div className="flex min-h-full flex-col">
      <ViewHeader
        icon={<LayoutDashboard className="size-4" aria-hidden />}
        title={t('overview.title')}
        action={<VersionButton onClick={() => onNavigate('preference')} />}
      />
      <div className="grid gap-4 p-4">
        <StatusCard good={all_good(data)} models={data.models.length} workspace={data.workspace.name} tier={data.account.tier} />
        <StatusTiles
          data={data}
          codexAction={codexAction}
          selftest={<SelftestButton ready={data.codex.installed && data.codex.running} />}
          onViewModels={() => onNavigate('models')}
        />
        <WhatsNew onNavigate={onNavigate} onCheckUpdate={onCheckUpdate} />
        {page_features.remote && (
          <RemoteSection remote={remote} lan={remote.state('lan', data.remote.lan)} cloud={remote.state('cloud', data.remote.cloud)} />
        )}
      </div>
    </div>
  )
}
