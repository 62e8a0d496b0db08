// Number formats of the Usage view.
import type { Language } from '@/i18n'

const compact_formats = {
  zh: new Intl.NumberFormat('zh-CN', { notation: 'compact', maximumFractionDigits: 2 }),
  en: new Intl.NumberFormat('en-US', { notation: 'compact', maximumFractionDigits: 2 }),
} as const

/** A count in the UI language's compact notation, at most two fraction digits ("1.23M", "123.46万"). */
export function format_compact(value: number, language: Language): string {
  return compact_formats[language].format(value)
}

/** Micro-dollars as "$" and dollars with exactly two decimals. */
export function format_micros(micros: number): string {
  return `$${(micros / 1_000_000).toFixed(2)}`
}

/** Subscription dollars: one decimal. */
export function format_dollars(value: number): string {
  return value.toFixed(1)
}
