// The installed Codex as the dashboard lists it: who manages it, its version, and whether a newer one exists.
import { useTranslation } from 'react-i18next'
import type { SoftwareRow } from '@/app/dashboard/dashboard-data'
import { Check } from '@/components/icons'
import { Badge } from '@/components/ui/badge'

export function codex_software(rows: SoftwareRow[]): SoftwareRow | undefined {
  return rows.find((row) => row.name.toLowerCase().includes('codex'))
}

export function CodexRow({ row }: { row: SoftwareRow }) {
  const { t } = useTranslation()
  return (
    <div className="flex flex-wrap items-center gap-2 text-sm" data-testid="codex-software-row">
      <span className="font-medium">{row.name}</span>
      <Badge>{t(row.managed)}</Badge>
      {row.version !== '' && <span className="font-mono text-xs">v{row.version}</span>}
      {row.version !== row.latest ? (
        <span className="text-xs text-warning">{t('software.updatable', { version: row.latest })}</span>
      ) : (
        <span className="inline-flex items-center gap-1 text-xs text-success">
          <Check className="size-3.5" aria-hidden />
          {t('software.latest')}
        </span>
      )}
    </div>
  )
}
