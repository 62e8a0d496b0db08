// Gives Codex back before an uninstall and signs out. The native cleanup refuses while Codex runs but the
// uninstall still goes on, so the page asks first and stops while Codex is open.
import { useState } from 'react'
import { useTranslation } from 'react-i18next'
import { Button } from '@/components/ui/button'
import { error_text, invoke } from '@/lib/native'
import { PrefRow } from './pref-row'

type Failure = { text: string } | { key: string }

export function UninstallRow({ onLogout }: { onLogout: () => void }) {
  const { t } = useTranslation()
  const [confirming, setConfirming] = useState(false)
  const [running, setRunning] = useState(false)
  const [failure, setFailure] = useState<Failure | null>(null)

  const confirm = async () => {
    setRunning(true)
    setFailure(null)
    try {
      const codex_open = await invoke<boolean>('codex_running').then(
        (open) => open === true,
        () => false,
      )
      if (codex_open) {
        setFailure({ key: 'codex.closeRequired' })
        return
      }
      await invoke('uninstall_quarn')
      onLogout()
    } catch (value) {
      setFailure({ text: error_text(value) })
    } finally {
      setRunning(false)
      setConfirming(false)
    }
  }

  const label = t('preference.rows.uninstall')
  const description = failure === null ? t('preference.rows.uninstallDesc') : 'key' in failure ? t(failure.key) : failure.text
  return (
    <PrefRow label={label} description={<span data-testid="uninstall-desc">{description}</span>}>
      {confirming ? (
        <>
          <Button size="xs" variant="destructive" disabled={running} onClick={confirm} data-testid="uninstall-confirm">
            {t(running ? 'preference.rows.uninstalling' : 'preference.rows.uninstallConfirm')}
          </Button>
          <Button size="xs" variant="outline" disabled={running} onClick={() => setConfirming(false)} data-testid="uninstall-cancel">
            {t('common.cancel')}
          </Button>
        </>
      ) : (
        // The label is long in both languages: it wraps inside the button rather than losing its end.
        <Button
          size="xs"
          variant="destructive"
          className="h-auto max-w-56 py-1 text-left leading-snug whitespace-normal"
          onClick={() => setConfirming(true)}
          data-testid="uninstall-quarn"
        >
          {label}
        </Button>
      )}
    </PrefRow>
  )
}
