// The four tiles under the headline: Codex, the gateway, the models and the enhancements.
import type { ReactNode } from 'react'
import { useTranslation } from 'react-i18next'
import type { DashboardData } from '@/app/dashboard/dashboard-data'
import { Boxes, Network, Sparkles, Terminal } from '@/components/icons'
import { Button } from '@/components/ui/button'
import { StatTile } from '@/components/ui/stat-tile'
import { codex_version_label, model_names_line } from './overview-rules'

export interface StatusTilesProps {
  data: Pick<DashboardData, 'codex' | 'gateway' | 'models' | 'enhancements'>
  /** The Codex tile's launch or install button, when Codex is not running. */
  codexAction?: ReactNode
  selftest: ReactNode
  onViewModels: () => void
}

export function StatusTiles({ data, codexAction, selftest, onViewModels }: StatusTilesProps) {
  const { t } = useTranslation()
  const { codex, gateway, models, enhancements } = data
  return (
    <div className="grid grid-cols-2 gap-3" data-testid="overview-tiles">
      <div data-testid="overview-codex">
        <StatTile
          icon={<Terminal className="size-3.5" aria-hidden />}
          label="Codex"
          status={codex.running ? 'ok' : 'error'}
          value={codex.installed ? codex_version_label(codex.version) : t('overview.notInstalled')}
          sub={
            codex.installed
              ? `${codex.running ? t('overview.running') : t('overview.notRunning')} · ${
                  codex.autoUpdate ? t('overview.autoUpdateOn') : t('overview.autoUpdatePaused')
                }`
              : t('overview.installHint')
          }
          action={codex.running ? undefined : codexAction}
        />
      </div>
      <div data-testid="overview-gateway">
        <StatTile
          icon={<Network className="size-3.5" aria-hidden />}
          label={t('overview.gatewayLabel')}
          status={gateway.connected ? 'ok' : 'error'}
          value={gateway.connected ? t('overview.connected') : t('overview.disconnected')}
          sub={<span className="break-all font-mono">{gateway.baseUrl}</span>}
          action={selftest}
        />
      </div>
      <div data-testid="overview-models">
        <StatTile
          icon={<Boxes className="size-3.5" aria-hidden />}
          label={t('overview.modelsLabel')}
          status="ok"
          value={t('overview.modelsAvailable', { count: models.length })}
          sub={models.length > 0 ? <span className="font-mono">{model_names_line(models)}</span> : undefined}
          action={
            <Button variant="ghost" size="xs" onClick={onViewModels}>
              {t('overview.viewAll')}
            </Button>
          }
        />
      </div>
      <div data-testid="overview-enhancements">
        <StatTile
          icon={<Sparkles className="size-3.5" aria-hidden />}
          label={t('overview.enhanceLabel')}
          status="ok"
          value={t('overview.enhanceSub', { count: enhancements.mcpServers })}
        />
      </div>
    </div>
  )
}
