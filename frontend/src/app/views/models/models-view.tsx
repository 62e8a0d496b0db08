// The models the gateway offers, each testable against it, one at a time or all in turn.
import { useMemo } from 'react'
import { useTranslation } from 'react-i18next'
import { useDashboardData } from '@/app/dashboard/contexts'
import { ByokChannelEditor } from '@/app/views/byok/byok-channel-editor'
import { Boxes, LoaderCircle, Play } from '@/components/icons'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { EmptyState } from '@/components/ui/empty-state'
import { SectionLabel } from '@/components/ui/section-label'
import { ViewHeader } from '@/components/ui/view-header'
import { ModelRow } from './model-row'
import { any_testing, state_of } from './model-tests'
import { useModelTests } from './use-model-tests'
import { useModelsFixture } from './use-models-fixture'

export function ModelsView() {
  const { t } = useTranslation()
  const data = useDashboardData()
  // The test runs natively against the gateway; Codex need not be running for it.
  const allowed = data.gateway.connected
  const names = useMemo(() => data.models.map((m) => m.name), [data.models])
  const onResult = useModelsFixture()
  const tests = useModelTests({ models: names, allowed, onResult })
  const busy = tests.runningAll || any_testing(tests.states)
  const now = Date.now()

  let body
  if (data.models.length === 0) {
    if (data.modelsStatus === 'loading') {
      body = (
        <div role="status" data-testid="models-loading" className="flex flex-1 items-center justify-center gap-2 p-8 text-sm text-muted-foreground">
          <LoaderCircle className="size-4 animate-spin" aria-hidden />
          {t('models.loadingLabel')}
        </div>
      )
    } else if (data.modelsStatus === 'error') {
      body = (
        <div role="alert" data-testid="models-error" className="flex flex-1 items-center justify-center p-8 text-sm text-muted-foreground">
          {t('models.loadErrorLabel')}
        </div>
      )
    } else {
      body = <EmptyState icon={<Boxes className="size-8" aria-hidden />} label={t('models.emptyLabel')} />
    }
  } else {
    body = (
      <section className="p-4">
        <SectionLabel
          label={
            <span className="inline-flex items-center gap-2">
              {t('models.availableModels')}
              <Badge>{t('models.availableCount', { count: data.models.length })}</Badge>
            </span>
          }
          action={
            <Button
              variant="brand"
              size="sm"
              data-testid="test-all-models"
              disabled={busy || !allowed}
              title={allowed ? undefined : t('models.testDisabled')}
              onClick={() => void tests.testAll()}
            >
              {busy ? <LoaderCircle className="size-3.5 animate-spin" aria-hidden /> : <Play className="size-3.5" aria-hidden />}
              {busy ? t('models.testAllRunning') : t('models.testAll')}
            </Button>
          }
        />
        <div className="mt-2 grid gap-2">
          {data.models.map((model, index) => (
            <ModelRow
              key={`${index}:${model.name}`}
              model={model}
              state={state_of(tests.states, model.name)}
              allowed={allowed}
              now={now}
              onTest={() => void tests.test(model.name)}
              onToggleDetail={() => tests.toggleDetail(model.name)}
            />
          ))}
        </div>
      </section>
    )
  }

  return (
    <div className="flex min-h-full flex-col">
      <ViewHeader icon={<Boxes className="size-4" aria-hidden />} title={t('models.title')} />
      <div className="p-4 pb-0">
        <ByokChannelEditor primary={data.models.length === 0} />
      </div>
      {body}
    </div>
  )
}
