import { cn } from '@/lib/cn'
import type { BarTone } from './usage-model'

const tone_class: Record<BarTone, string> = { brand: 'bg-brand', warning: 'bg-warning', destructive: 'bg-destructive' }

/** A horizontal bar; the figures beside it say the same in words, so it stays out of the accessibility tree. */
export function UsageBar({ percent, tone = 'brand' }: { percent: number; tone?: BarTone }) {
  return (
    <div aria-hidden className="h-1.5 w-full overflow-hidden rounded-full bg-muted">
      <div data-testid="usage-bar" data-tone={tone} className={cn('h-full rounded-full', tone_class[tone])} style={{ width: `${percent}%` }} />
    </div>
  )
}
