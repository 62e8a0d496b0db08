// The control at the end of a model row: what it shows follows the row's test phase.
import { useTranslation } from 'react-i18next'
import { Check, LoaderCircle, X } from '@/components/icons'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { failure_text, type ModelTestState, pass_hint } from './model-tests'

export interface TestControlProps {
  model: string
  state: ModelTestState
  allowed: boolean
  onTest: () => void
  onToggleDetail: () => void
}

export function TestControl({ model, state, allowed, onTest, onToggleDetail }: TestControlProps) {
  const { t } = useTranslation()
  const { phase, result } = state
  if (phase === 'testing') {
    return (
      <span data-testid="probe-testing" className="inline-flex h-6 items-center gap-1 px-2 text-xs text-muted-foreground">
        <LoaderCircle className="size-3.5 animate-spin" aria-hidden />
        {' ···'}
      </span>
    )
  }
  if (phase === 'pass' && result) {
    return (
      <Button variant="ghost" size="xs" data-testid="probe-pass" title={pass_hint(result)} onClick={onTest} disabled={!allowed}>
        <Badge variant="success" className="gap-1">
          <Check className="size-3" aria-hidden />
          {result.latency_ms}ms
        </Badge>
      </Button>
    )
  }
  if (phase === 'fail' && result) {
    return (
      <Button
        variant="ghost"
        size="xs"
        data-testid="probe-fail"
        title={t('models.probeDetailHint')}
        aria-expanded={state.detailOpen}
        onClick={onToggleDetail}
      >
        <Badge variant="destructive" className="gap-1">
          <X className="size-3" aria-hidden />
          {failure_text(result)}
        </Badge>
      </Button>
    )
  }
  return (
    <Button
      variant="outline"
      size="xs"
      data-testid={`probe-test-${model}`}
      disabled={!allowed}
      title={allowed ? undefined : t('models.testDisabled')}
      onClick={onTest}
    >
      {t('models.test')}
    </Button>
  )
}
