import type { ReactNode } from 'react'

export function SectionLabel({ label, action }: { label: ReactNode; action?: ReactNode }) {
  return (
    <div className="mb-1.5 flex items-center justify-between px-0.5">
      <span className="text-xs font-medium text-muted-foreground">{label}</span>
      {action}
    </div>
  )
}
