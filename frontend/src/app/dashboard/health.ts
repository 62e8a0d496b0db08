import type { DashboardData } from './dashboard-data'

export interface Health {
  status: 'ok' | 'warn'
  key: string
}

/** The health line at the foot of the sidebar: the first condition that holds. */
export function dashboard_health(data: DashboardData): Health {
  if (!data.codex.installed) return { status: 'warn', key: 'shell.health.codexNotInstalled' }
  if (!data.gateway.connected) return { status: 'warn', key: 'shell.health.connectingGateway' }
  if (!data.codex.running) return { status: 'warn', key: 'shell.health.codexNotRunning' }
  return { status: 'ok', key: 'shell.health.connectedOk' }
}
