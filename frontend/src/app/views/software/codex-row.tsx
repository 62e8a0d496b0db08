// The Codex app as the dashboard lists it: who manages it, its version, and whether a newer one exists, as
// far as the installation and the mirror's check tell.
import { useTranslation } from 'react-i18next'
import type { SoftwareRow } from '@/app/dashboard/dashboard-data'
import { Check } from '@/components/icons'
import { Badge } from '@/components/ui/badge'
import type { CodexRowState } from './codex-mirror'

export function codex_software(rows: SoftwareRow[]): SoftwareRow | undefined {
  return rows.find((row) => row.name.toLowerCase().includes('codex'))
}

function RowState({ state }: { state: CodexRowState }) {
  const { t } = useTranslation()
  switch (state.kind) {
    case 'missing':
      return <span className="text-xs text-warning">{t('overview.notInstalled')}</span>
    case 'unchecked':
      return null
    case 'updatable':
      return <span className="text-xs text-warning">{t('software.updatable', { version: state.latest })}</span>
    case 'latest':
      return (
        <span className="inline-flex items-center gap-1 text-xs text-success">
          <Check className="size-3.5" aria-hidden />
          {t('software.latest')}
        </span>
      )
  }
}

export function CodexRow({ row, state }: { row: SoftwareRow; state: CodexRowState }) {
  const { t } = useTranslation()
  return (
    <div className="flex flex-wrap items-center gap-2 text-sm" data-testid="codex-software-row">
      <span className="font-medium">{row.name}</span>
      <Badge>{t(row.managed)}</Badge>
      {state.kind !== 'missing' && row.version !== '' && <span className="font-mono text-xs">v{row.version}</span>}
      <RowState state={state} />
    </div>
  )
}
