// Launches the Codex app. The button stays busy for a while after the call so that a second click while
// Codex is still coming up does not start it twice.
import { type MouseEvent, useEffect, useRef, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { LoaderCircle, Play } from '@/components/icons'
import { Button, type ButtonSize, type ButtonVariant } from '@/components/ui/button'
import { error_text, invoke } from '@/lib/native'

export const LAUNCH_SETTLE_MS = 3_000

export interface LaunchCodexButtonProps {
  size?: ButtonSize
  variant?: ButtonVariant
  className?: string
}

export function LaunchCodexButton({ size = 'sm', variant = 'outline', className }: LaunchCodexButtonProps) {
  const { t } = useTranslation()
  const [busy, setBusy] = useState(false)
  const [error, setError] = useState('')
  const in_flight = useRef(false)
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null)

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current)
    },
    [],
  )

  const launch = (event: MouseEvent) => {
    event.stopPropagation()
    if (in_flight.current) return
    in_flight.current = true
    setBusy(true)
    setError('')
    invoke('launch_codex')
      .catch((value: unknown) => setError(error_text(value)))
      .finally(() => {
        timer.current = setTimeout(() => {
          in_flight.current = false
          setBusy(false)
        }, LAUNCH_SETTLE_MS)
      })
  }

  return (
    <Button
      size={size}
      variant={variant}
      className={className}
      data-testid="launch-codex"
      disabled={busy}
      title={error || undefined}
      onClick={launch}
    >
      {busy ? <LoaderCircle className="size-3.5 animate-spin" aria-hidden /> : <Play className="size-3.5" aria-hidden />}
      {busy ? t('overview.launching') : t('overview.launchCodex')}
    </Button>
  )
}
