import type { ComponentProps } from 'react'
import { cn } from '@/lib/cn'

/** A raised surface; the outline is a ring (a shadow), so it takes no layout space. */
export function Card({ className, ...props }: ComponentProps<'div'>) {
  return <div className={cn('rounded-xl bg-card text-card-foreground ring-1 ring-foreground/10', className)} {...props} />
}
