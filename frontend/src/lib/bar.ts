// The figures behind every filled bar of the page.

export type BarTone = 'brand' | 'warning' | 'destructive'

/** used / whole as a bar width in percent, at most 100; 0 when there is no whole. */
export function bar_percent(used: number, whole: number): number {
  return whole > 0 ? Math.min(100, (used / whole) * 100) : 0
}
