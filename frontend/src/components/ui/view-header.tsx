import type { ReactNode } from 'react'

export function ViewHeader({ icon, title, action }: { icon: ReactNode; title: ReactNode; action?: ReactNode }) {
  return (
    <header className="flex h-12 shrink-0 items-center gap-2 border-b border-border px-4">
      <span className="inline-flex text-muted-foreground">{icon}</span>
      <h1 className="m-0 flex-1 text-sm font-medium">{title}</h1>
      {action}
    </header>
  )
}
