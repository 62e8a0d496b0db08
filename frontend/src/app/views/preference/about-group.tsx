// About: the versions, feedback, and the cleanup before an uninstall.
import { useTranslation } from 'react-i18next'
import { useDashboardData } from '@/app/dashboard/contexts'
import { use_app_version } from '@/app/updates/app-version'
import { feedback_settings } from '@/lib/settings'
import { FeedbackRow } from './feedback-row'
import { PrefRow } from './pref-row'
import { UninstallRow } from './uninstall-row'
import { app_label } from './updates-group'

export function AboutGroup({ onLogout }: { onLogout: () => void }) {
  const { t } = useTranslation()
  const version = use_app_version()
  const codex = useDashboardData().software[0]?.version ?? ''
  return (
    <>
      <PrefRow label={t('preference.rows.version')}>
        <span className="font-mono text-xs" data-testid="pref-version">
          {app_label(version)}
          {codex !== '' && ` · Codex ${codex}`}
        </span>
      </PrefRow>
      <PrefRow label={t('preference.rows.privacyPolicy')} />
      {feedback_settings !== null && <FeedbackRow />}
      <UninstallRow onLogout={onLogout} />
    </>
  )
}
