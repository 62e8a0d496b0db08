// A labelled field of the channel form, drawn with the kit's focus ring.
import type { ReactNode } from 'react'
import { cn } from '@/lib/cn'

export const field_class = cn(
  'h-8 w-full min-w-0 rounded-lg border border-border bg-background px-2.5 text-sm text-foreground',
  'outline-none transition-colors focus-visible:ring-[3px] focus-visible:ring-ring/50 motion-reduce:transition-none',
  'placeholder:text-muted-foreground/70',
)

export function FormField({ label, htmlFor, children, className }: { label: string; htmlFor: string; children: ReactNode; className?: string }) {
  return (
    <div className={cn('flex min-w-0 flex-col gap-1', className)}>
      <label htmlFor={htmlFor} className="text-xs font-medium text-muted-foreground">
        {label}
      </label>
      {children}
    </div>
  )
}
