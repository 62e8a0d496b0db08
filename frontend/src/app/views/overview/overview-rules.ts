// What the Overview derives from the dashboard record.
import type { DashboardData, ModelRow } from '@/app/dashboard/dashboard-data'

export function all_good(data: Pick<DashboardData, 'gateway' | 'codex'>): boolean {
  return data.gateway.connected && data.codex.running
}

/** "v" and the major and minor parts of the Codex version: the build number says nothing to a user. */
export function codex_version_label(version: string): string {
  return `v${version.trim().split('.').slice(0, 2).join('.')}`
}

export function model_names_line(models: readonly ModelRow[]): string {
  if (models.length === 0) return ''
  return `${models
    .slice(0, 3)
    .map((m) => m.name)
    .join(' · ')} …`
}
