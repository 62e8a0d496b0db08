import { cva, type VariantProps } from 'class-variance-authority'
import type { ComponentProps } from 'react'
import { cn } from '@/lib/cn'

export const buttonVariants = cva(
  [
    'inline-flex shrink-0 items-center justify-center gap-1.5 whitespace-nowrap rounded-lg border font-medium',
    'transition-colors outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50',
    'enabled:active:translate-y-px disabled:cursor-not-allowed disabled:opacity-50',
    'motion-reduce:transition-none motion-reduce:enabled:active:translate-y-0',
  ],
  {
    variants: {
      variant: {
        default: 'border-transparent bg-primary text-primary-foreground hover:bg-primary/80',
        brand: 'border-transparent bg-brand text-brand-foreground hover:bg-brand/90',
        outline: 'border-border bg-background text-foreground hover:bg-muted aria-checked:bg-accent',
        ghost: [
          'border-transparent text-muted-foreground hover:bg-muted hover:text-foreground',
          'aria-pressed:bg-accent aria-pressed:text-accent-foreground',
          'aria-selected:bg-accent aria-selected:text-accent-foreground',
          'aria-[current=true]:bg-accent aria-[current=true]:text-accent-foreground',
        ],
        destructive: 'border-transparent bg-destructive/10 text-destructive hover:bg-destructive/20',
        link: 'border-transparent text-brand underline-offset-4 hover:underline',
      },
      size: {
        default: 'h-8 px-2.5 text-sm',
        sm: 'h-7 px-2.5 text-sm',
        xs: 'h-6 px-2 text-xs',
        icon: 'size-8',
        'icon-sm': 'size-7',
        'icon-xs': 'size-6',
      },
    },
    defaultVariants: { variant: 'default', size: 'default' },
  },
)

export type ButtonVariant = NonNullable<VariantProps<typeof buttonVariants>['variant']>
export type ButtonSize = NonNullable<VariantProps<typeof buttonVariants>['size']>

export interface ButtonProps extends ComponentProps<'button'> {
  variant?: ButtonVariant
  size?: ButtonSize
}

/** A button that never submits a surrounding form unless asked to (`type` defaults to "button"). */
export function Button({ variant = 'default', size = 'default', className, type = 'button', ...props }: ButtonProps) {
  return (
    <button
      type={type}
      data-variant={variant}
      data-size={size}
      className={cn(buttonVariants({ variant, size }), className)}
      {...props}
    />
  )
}
