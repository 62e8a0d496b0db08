import type { ReactNode } from 'react'
import { Card } from '@/components/ui/card'
import { type Status, StatusDot } from '@/components/ui/status-dot'

export interface StatTileProps {
  icon: ReactNode
  label: ReactNode
  value: ReactNode
  sub?: ReactNode
  status?: Status
  action?: ReactNode
}

export function StatTile({ icon, label, value, sub, status, action }: StatTileProps) {
  return (
    <Card className="p-3.5">
      <div className="flex items-center justify-between">
        <div className="flex items-center gap-1.5 text-xs font-medium text-muted-foreground">
          <span className="inline-flex text-muted-foreground/80">{icon}</span>
          <span>{label}</span>
        </div>
        {status && <StatusDot status={status} />}
      </div>
      <div className="mt-2 text-sm font-medium leading-snug">{value}</div>
      {sub != null && <div className="mt-0.5 text-xs text-muted-foreground">{sub}</div>}
      {action != null && <div className="mt-2.5">{action}</div>}
    </Card>
  )
}
