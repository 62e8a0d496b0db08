import type { BarTone } from '@/lib/bar'
import { cn } from '@/lib/cn'

const tone_class: Record<BarTone, string> = { brand: 'bg-brand', warning: 'bg-warning', destructive: 'bg-destructive' }

/**
 * A horizontal bar filled to `percent`. With a `label` it is a progress bar of its own name; without one the
 * figures beside it say the same in words, so it stays out of the accessibility tree.
 */
export function ToneBar({ percent, tone = 'brand', label, testId }: { percent: number; tone?: BarTone; label?: string; testId: string }) {
  const named = label !== undefined
  return (
    <div
      aria-hidden={named ? undefined : true}
      role={named ? 'progressbar' : undefined}
      aria-valuemin={named ? 0 : undefined}
      aria-valuemax={named ? 100 : undefined}
      aria-valuenow={named ? Math.round(percent) : undefined}
      aria-label={label}
      className="h-1.5 w-full overflow-hidden rounded-full bg-muted"
    >
      <div data-testid={testId} data-tone={tone} className={cn('h-full rounded-full', tone_class[tone])} style={{ width: `${percent}%` }} />
    </div>
  )
}
