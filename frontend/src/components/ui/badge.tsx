import { cva, type VariantProps } from 'class-variance-authority'
import type { ReactNode } from 'react'
import { cn } from '@/lib/cn'

export const badgeVariants = cva(
  'inline-flex h-5 shrink-0 items-center justify-center whitespace-nowrap rounded-full px-2 text-xs font-medium',
  {
    variants: {
      variant: {
        brand: 'bg-brand-muted text-brand',
        neutral: 'bg-muted text-muted-foreground',
        success: 'bg-success/10 text-success',
        warning: 'bg-warning/10 text-warning',
        destructive: 'bg-destructive/10 text-destructive',
        outline: 'border border-border text-muted-foreground',
      },
    },
    defaultVariants: { variant: 'neutral' },
  },
)

export type BadgeVariant = NonNullable<VariantProps<typeof badgeVariants>['variant']>

export function Badge({ variant = 'neutral', className, children }: { variant?: BadgeVariant; className?: string; children: ReactNode }) {
  return (
    <span data-variant={variant} className={cn(badgeVariants({ variant }), className)}>
      {children}
    </span>
  )
}
