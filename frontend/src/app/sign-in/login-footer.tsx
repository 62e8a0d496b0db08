// The sign-in screen's footer: version, admin server and Codex configuration; the app update check with
// its last time; the Codex app's state with its one-click update.
import { useTranslation } from 'react-i18next'
import type { CodexUpdateState } from '@/app/root/use-codex-update'
import type { UpdateStatus } from '@/app/updates/app-update'
import { use_app_version } from '@/app/updates/app-version'
import { last_check_stamp, last_check_text, use_last_update_check } from '@/app/updates/last-check'
import { TriangleAlert } from '@/components/icons'
import { Button } from '@/components/ui/button'
import type { CodexStatus } from '@/lib/native-types'
import { admin_base_url } from '@/lib/settings'
import type { SignIn } from './use-sign-in'

export interface LoginFooterDuties {
  updateStatus: UpdateStatus | null
  onCheckUpdate: () => void
  codexStatus: CodexStatus | null
  codexUpdate: CodexUpdateState
}

function CodexLine({ status, update }: { status: CodexStatus | null; update: CodexUpdateState }) {
  const { t } = useTranslation()
  if (status === null) return <div data-testid="login-footer-codex" />
  const state = status.installed
    ? t('footer.codexLine', {
        version: status.version || '?',
        run: t(status.running ? 'codex.running' : 'codex.notRunning'),
        auto: t(status.auto_update ? 'codex.on' : 'codex.paused'),
      })
    : t('shell.health.codexNotInstalled')
  const offer = update.update?.update_available === true ? update.update : null
  return (
    <div data-testid="login-footer-codex">
      {state}
      {offer && (
        <>
          {' · '}
          {t('footer.newVersion', { version: offer.latest ?? '' })}{' '}
          <Button
            variant="link"
            size="xs"
            className="h-auto px-0"
            data-testid="codex-one-click-update"
            disabled={update.updating}
            onClick={() => void update.runUpdate()}
          >
            {update.updating ? t('footer.updating') : t('footer.oneClickUpdate')}
          </Button>
        </>
      )}
    </div>
  )
}

export function LoginFooter({ s, duties }: { s: SignIn; duties: LoginFooterDuties }) {
  const { t } = useTranslation()
  const version = use_app_version()
  const last_check = use_last_update_check()
  const codex = s.applyResult ? (
    t('footer.codexConfigured')
  ) : s.applyError !== null ? (
    <TriangleAlert className="inline size-3.5 align-[-2px] text-warning" role="img" aria-label={s.applyError} />
  ) : (
    '…'
  )
  return (
    <footer className="footer flex flex-col items-center gap-0.5 text-center" data-testid="login-footer">
      <div>
        {version !== '' ? `v${version}` : 'quarn'} · admin {admin_base_url} · Codex {codex} ·{' '}
        <Button
          variant="link"
          size="xs"
          className="h-auto px-0"
          data-testid="footer-check-update"
          title={t('footer.checkUpdateTitle')}
          onClick={duties.onCheckUpdate}
        >
          {t('footer.checkUpdate')}
        </Button>
        {duties.updateStatus && (
          <>
            {' '}
            <span data-testid="footer-update-status">{t(duties.updateStatus.key, duties.updateStatus.values)}</span>
          </>
        )}
      </div>
      <div className="text-[10px]" title={last_check_stamp(last_check)} data-testid="footer-last-check">
        {last_check_text(last_check, t)}
      </div>
      <CodexLine status={duties.codexStatus} update={duties.codexUpdate} />
    </footer>
  )
}
