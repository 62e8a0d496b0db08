// Updates: check for a new version of the app and install it.
import { useEffect, useRef, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { framework_updater, type UpdateStatus } from '@/app/updates/app-update'
import { use_app_version } from '@/app/updates/app-version'
import { last_check_stamp, last_check_text, use_last_update_check } from '@/app/updates/last-check'
import { Button } from '@/components/ui/button'
import { PrefRow } from './pref-row'
import { run_update_check, type UpdaterSeams } from './update-check'

export function app_label(version: string): string {
  return version === '' ? 'quarn' : `quarn v${version}`
}

export function UpdatesGroup({ updater = framework_updater }: { updater?: UpdaterSeams }) {
  const { t } = useTranslation()
  const version = use_app_version()
  const last = use_last_update_check()
  const [status, setStatus] = useState<UpdateStatus | null>(null)
  const [checking, setChecking] = useState(false)
  const shown = useRef(true)
  useEffect(() => {
    shown.current = true
    return () => {
      shown.current = false
    }
  }, [])

  const check = async () => {
    setChecking(true)
    await run_update_check(updater, (next) => shown.current && setStatus(next))
    if (shown.current) setChecking(false)
  }

  return (
    <>
      <PrefRow
        label={t('footer.checkUpdate')}
        description={<span data-testid="pref-update-status">{status ? t(status.key, status.values) : t('footer.checkUpdateTitle')}</span>}
      >
        <Button size="xs" variant="outline" disabled={checking} onClick={check} data-testid="pref-check-update">
          {t(checking ? 'update.checking' : 'preference.rows.checkUpdate')}
        </Button>
      </PrefRow>
      <PrefRow label={t('update.lastCheckedLabel')}>
        <span className="text-xs text-muted-foreground" title={last_check_stamp(last) || undefined} data-testid="pref-last-check">
          {last_check_text(last, t)}
        </span>
      </PrefRow>
      <PrefRow label={t('preference.rows.currentVersion')}>
        <span className="font-mono text-xs">{app_label(version)}</span>
      </PrefRow>
    </>
  )
}
