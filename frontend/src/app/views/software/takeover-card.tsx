// Codex's own automatic updates: left to Codex, or paused while the app manages the version.
import { useEffect, useId, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { useDashboardData } from '@/app/dashboard/contexts'
import { show_message } from '@/app/message/show-message'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { StatusDot } from '@/components/ui/status-dot'
import { error_text, invoke } from '@/lib/native'
import { Section } from './section'

export function TakeoverCard() {
  const { t } = useTranslation()
  const label = useId()
  const reported = useDashboardData().codex.autoUpdate
  const [autoUpdate, setAutoUpdate] = useState(reported)
  const [busy, setBusy] = useState(false)
  // The next status report wins over a change made here.
  useEffect(() => setAutoUpdate(reported), [reported])

  const flip = async () => {
    const enabled = !autoUpdate
    setBusy(true)
    try {
      await invoke('set_codex_auto_update', { enabled })
      setAutoUpdate(enabled)
    } catch (failure) {
      void show_message(error_text(failure))
    } finally {
      setBusy(false)
    }
  }

  return (
    <Section label={t('software.takeoverSection')}>
      <Card className="flex flex-col gap-2 p-4">
        <div className="flex items-center gap-2">
          <span id={label} className="text-sm font-medium">
            {t('software.codexAutoUpdate')}
          </span>
          <StatusDot status={autoUpdate ? 'warn' : 'ok'} />
          <span className="min-w-0 flex-1 text-xs text-muted-foreground" data-testid="codex-auto-update-state">
            {t(autoUpdate ? 'software.unmanaged' : 'software.pausedManaged')}
          </span>
          <Button
            size="sm"
            variant="outline"
            role="switch"
            aria-checked={!autoUpdate}
            aria-labelledby={label}
            aria-describedby={`${label}-state`}
            disabled={busy}
            onClick={flip}
            data-testid="shell-takeover-auto-update"
          >
            <span id={`${label}-state`}>{t(autoUpdate ? 'software.takeover' : 'software.takenOver')}</span>
          </Button>
        </div>
        <p className="m-0 text-xs text-muted-foreground">{t('software.takeoverDesc')}</p>
      </Card>
    </Section>
  )
}
