// One model of the list: its names, its last result and, when asked, why the last test failed.
import { useTranslation } from 'react-i18next'
import { Check, X } from '@/components/icons'
import { Badge } from '@/components/ui/badge'
import { Card } from '@/components/ui/card'
import type { ModelRow as Model } from '@/app/dashboard/dashboard-data'
import { cn } from '@/lib/cn'
import { effort_tally, failure_text, type ModelTestState, type ProbeResult, provider_name, result_age } from './model-tests'
import { TestControl } from './test-control'

function Outcome({ result }: { result: ProbeResult }) {
  return result.ok ? (
    <span className="inline-flex items-center gap-0.5 text-success">
      <Check className="size-3" aria-hidden />
      {result.latency_ms}ms
    </span>
  ) : (
    <span className="inline-flex items-center gap-0.5 text-destructive">
      <X className="size-3" aria-hidden />
      {failure_text(result)}
    </span>
  )
}

export interface ModelRowProps {
  model: Model
  state: ModelTestState
  allowed: boolean
  now: number
  onTest: () => void
  onToggleDetail: () => void
}

export function ModelRow({ model, state, allowed, now, onTest, onToggleDetail }: ModelRowProps) {
  const { t } = useTranslation()
  const { result, efforts } = state
  const tally = effort_tally(efforts)
  const provider = provider_name(model.provider)
  return (
    <Card data-model-name={model.name} className="px-3.5 py-2.5">
      <div className="flex min-h-7 items-center gap-2">
        <span className="min-w-0 truncate font-mono text-sm">{model.name}</span>
        {model.kind !== '' && <Badge variant="outline">{model.kind}</Badge>}
        {tally.total > 0 && (
          <Badge variant={tally.all ? 'success' : 'warning'}>
            {tally.passed}/{tally.total}
          </Badge>
        )}
        <span className="flex-1" />
        {provider !== '' && <span className="text-xs text-muted-foreground">{provider}</span>}
        {model.price !== '' && (
          <span className="flex flex-col items-end leading-tight">
            <span className="text-xs">{model.price}</span>
            <span className="text-[11px] text-muted-foreground">{t('models.priceFootnote')}</span>
          </span>
        )}
        <TestControl model={model.name} state={state} allowed={allowed} onTest={onTest} onToggleDetail={onToggleDetail} />
      </div>
      <div aria-live="polite" className="empty:hidden">
        {result && (
          <div className="mt-1 flex items-center gap-1 text-xs text-muted-foreground" data-testid={`probe-line-${model.name}`}>
            <span>{result_age(state.at, now)}</span>
            <span>·</span>
            <Outcome result={result} />
          </div>
        )}
      </div>
      {efforts.length > 0 && (
        <ul className="m-0 mt-2 flex list-none flex-wrap gap-1.5 p-0" data-testid={`efforts-${model.name}`}>
          {efforts.map((e, index) => (
            <li
              key={`${index}-${e.effort}`}
              title={e.result.ok ? undefined : (e.result.upstream_error ?? undefined)}
              className={cn(
                'inline-flex h-6 items-center gap-1.5 rounded-md px-2 text-xs ring-1',
                e.result.ok ? 'text-success ring-success/30' : 'text-destructive ring-destructive/30',
              )}
            >
              <span className="font-mono text-foreground">{e.effort}</span>
              <Outcome result={e.result} />
            </li>
          ))}
        </ul>
      )}
      {state.detailOpen && result && !result.ok && (
        <div className="mt-2 grid gap-1 rounded-lg bg-destructive/5 p-2.5 text-xs" data-testid={`probe-detail-${model.name}`}>
          <span className="font-medium">HTTP {result.http_status !== 0 ? result.http_status : '—'}</span>
          {result.upstream_error != null && result.upstream_error !== '' && (
            <pre className="m-0 whitespace-pre-wrap break-words font-mono text-xs">{result.upstream_error}</pre>
          )}
          {result.response_id != null && result.response_id !== '' && <span className="font-mono">id: {result.response_id}</span>}
        </div>
      )}
    </Card>
  )
}
