import { cn } from '@/lib/cn'

export type Status = 'ok' | 'warn' | 'error' | 'brand' | 'muted'

export const status_colour: Record<Status, string> = {
  ok: 'bg-success',
  warn: 'bg-warning',
  error: 'bg-destructive',
  brand: 'bg-brand',
  muted: 'bg-muted-foreground/50',
}

export function StatusDot({ status, pulse = false, className }: { status: Status; pulse?: boolean; className?: string }) {
  return (
    <span data-status={status} className={cn('relative inline-flex size-2 shrink-0', className)}>
      {pulse && <span className={cn('absolute inset-0 animate-ping rounded-full opacity-60', status_colour[status])} />}
      <span className={cn('relative inline-flex size-2 rounded-full', status_colour[status])} />
    </span>
  )
}
