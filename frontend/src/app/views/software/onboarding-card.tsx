// Shown while Codex is not installed: the install button and a re-detect for a manual installation.
import { type ReactNode, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { raise_dom_event } from '@/lib/dom-events'
import { error_text, invoke } from '@/lib/native'
import type { CodexStatus } from '@/lib/native-types'
import { is_windows } from '@/lib/platform'
import { useResultLine } from './use-result-line'

export function OnboardingCard({ installButton }: { installButton: ReactNode }) {
  const { t } = useTranslation()
  const [detecting, setDetecting] = useState(false)
  const [error, setError] = useState('')
  // A detection that still finds nothing says so; one that finds Codex removes this card.
  const [missing, showMissing] = useResultLine<true>()
  const redetect = async () => {
    setError('')
    setDetecting(true)
    try {
      const status = await invoke<CodexStatus>('redetect_codex')
      raise_dom_event('quarn:codex-redetected', status)
      if (status?.installed !== true) showMissing(true)
    } catch (failure) {
      setError(error_text(failure))
    } finally {
      setDetecting(false)
    }
  }
  return (
    <Card className="flex flex-col gap-2 p-4 ring-warning/60" data-testid="shell-codex-onboarding">
      <h2 className="m-0 text-sm font-medium">{t('software.codexOnboarding.title')}</h2>
      <p className="m-0 text-xs text-muted-foreground">
        {t(is_windows() ? 'software.codexOnboarding.windowsDesc' : 'software.codexOnboarding.macDesc')}
      </p>
      {error !== '' && (
        <p className="m-0 text-xs text-destructive" role="alert" data-testid="shell-codex-redetect-error">
          {error}
        </p>
      )}
      {missing && error === '' && (
        <p className="m-0 text-xs text-warning" role="status" data-testid="shell-codex-redetect-result">
          {t('shell.health.codexNotInstalled')}
        </p>
      )}
      <div className="flex items-center gap-2">
        {installButton}
        <Button variant="outline" size="sm" disabled={detecting} onClick={redetect} data-testid="shell-codex-redetect">
          {t(detecting ? 'software.codexOnboarding.detecting' : 'software.codexOnboarding.redetect')}
        </Button>
      </div>
    </Card>
  )
}
