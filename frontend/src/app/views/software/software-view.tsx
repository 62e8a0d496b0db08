// Software settings: the Codex app, and the app's hold on it.
import { useTranslation } from 'react-i18next'
import { InstallCodexButton } from '@/app/codex/install-codex-button'
import { useDashboardData } from '@/app/dashboard/contexts'
import type { ViewProps } from '@/app/shell/view-props'
import { SlidersHorizontal } from '@/components/icons'
import { ViewHeader } from '@/components/ui/view-header'
import { AgentsCard } from './agents-card'
import { codex_row_state, primary_action } from './codex-mirror'
import { CodexRow, codex_software } from './codex-row'
import { LoginModeCard } from './login-mode-card'
import { MirrorCard } from './mirror-card'
import { OnboardingCard } from './onboarding-card'
import { OperationCards } from './operation-cards'
import { TakeoverCard } from './takeover-card'
import { useCodexLogin } from './use-codex-login'
import { useCodexOperations } from './use-codex-operations'
import { useMirrorCheck } from './use-mirror-check'
import { WorkdirCard } from './workdir-card'

export function SoftwareView({ onInstallCodex }: ViewProps) {
  const { t } = useTranslation()
  const data = useDashboardData()
  const mirror = useMirrorCheck()
  const login = useCodexLogin()
  const ops = useCodexOperations()
  const row = codex_software(data.software)
  const primary = primary_action({ pending: ops.pending !== null, codexInstalled: data.codex.installed, mirror: mirror.mirror })
  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="software-view">
      <ViewHeader icon={<SlidersHorizontal className="size-4" aria-hidden />} title={t('software.title')} />
      <div className="flex min-h-0 flex-1">
        <nav className="w-40 shrink-0 border-r border-border p-2" aria-label={t('software.title')}>
          <button
            type="button"
            aria-current="true"
            className="w-full rounded-lg bg-accent px-2.5 py-1.5 text-left text-sm text-accent-foreground"
            data-testid="software-comp-codex"
          >
            {t('software.comp.codex')}
          </button>
        </nav>
        <div className="flex min-w-0 flex-1 flex-col gap-5 overflow-y-auto p-4" data-testid="software-codex-panel">
          {row && <CodexRow row={row} state={codex_row_state(data.codex.installed, mirror.mirror)} />}
          {!data.codex.installed && (
            <OnboardingCard
              installButton={
                <InstallCodexButton
                  size="sm"
                  variant={primary === 'install' ? 'brand' : 'outline'}
                  testId="shell-codex-install"
                  onInstall={onInstallCodex}
                />
              }
            />
          )}
          <MirrorCard mirror={mirror.mirror} checking={mirror.checking} result={mirror.result} onCheck={mirror.check} primary={primary} />
          {login.policyAllows && <LoginModeCard login={login} />}
          <TakeoverCard />
          <AgentsCard />
          <WorkdirCard />
          <OperationCards ops={ops} handoffVisible={login.handoffVisible} />
        </div>
      </div>
    </div>
  )
}
