// Asks for a Codex restart while Codex runs after its configuration (or the user's identity) changed.
import { useEffect, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { RotateCcw } from '@/components/icons'
import { Button } from '@/components/ui/button'
import { on_dom_event } from '@/lib/dom-events'
import { read_stored, remove_stored, session_keys, write_stored } from '@/lib/storage'

export function useRestartBanner() {
  const [dismissed, setDismissed] = useState(() => read_stored(session_keys.restart_codex_dismissed, 'session') === '1')
  const [identity, setIdentity] = useState(false)
  useEffect(
    () =>
      on_dom_event('quarn:token-changed', () => {
        remove_stored(session_keys.restart_codex_dismissed, 'session')
        setDismissed(false)
        setIdentity(true)
      }),
    [],
  )
  const dismiss = () => {
    write_stored(session_keys.restart_codex_dismissed, '1', 'session')
    setDismissed(true)
    setIdentity(false)
  }
  return { dismissed, identity, dismiss }
}

export function RestartBanner({ identity, onDismiss }: { identity: boolean; onDismiss: () => void }) {
  const { t } = useTranslation()
  return (
    <div
      data-testid="restart-codex-banner"
      role="status"
      className="mx-2 mt-2 flex items-center gap-3 rounded-lg bg-warning/10 px-3 py-2 text-sm"
    >
      <RotateCcw className="size-4 shrink-0 text-warning" aria-hidden />
      <div className="flex-1">
        <div className="font-medium">{t(identity ? 'shell.restartCodex.identityTitle' : 'shell.restartCodex.title')}</div>
        <div className="text-xs text-muted-foreground">{t(identity ? 'shell.restartCodex.identityBody' : 'shell.restartCodex.body')}</div>
      </div>
      <Button variant="outline" size="xs" onClick={onDismiss}>
        {t('shell.restartCodex.dismiss')}
      </Button>
    </div>
  )
}
