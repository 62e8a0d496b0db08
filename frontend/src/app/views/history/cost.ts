// The cost estimate beside a transcript turn, from a built-in list-price table (US dollars per million tokens).

export interface TurnTokens {
  input: number
  cached_input: number
  output: number
  reasoning_output: number
  total: number
}

interface Prices {
  input: number
  output: number
}

const price_table: Readonly<Record<string, Prices>> = {
  'gpt-5-6-sol': { input: 5, output: 30 },
  'gpt-5-6-terra': { input: 2.5, output: 15 },
  'gpt-5-6-luna': { input: 1, output: 6 },
  'gpt-5-5': { input: 5, output: 30 },
  'gpt-5-4': { input: 2.5, output: 15 },
  'gpt-5-4-mini': { input: 0.75, output: 4.5 },
  'gpt-5-3-codex': { input: 2, output: 12 },
  'gpt-5-2': { input: 1.25, output: 10 },
  'gpt-5-1': { input: 1, output: 8 },
}

const fallback_prices: Prices = { input: 5, output: 30 }
// The price shown is a tenth of the list price; a cached input token costs a tenth of an input token.
const LISTING_FACTOR = 0.1
const CACHED_FACTOR = 0.1

/** Output tokens already include the reasoning ones, which have no price of their own. */
export function estimate_turn_cost(model: string | null | undefined, tokens: TurnTokens): { usd: number; known: boolean } {
  const key = (model ?? '').replaceAll('.', '-')
  const known = Object.hasOwn(price_table, key)
  const prices = known ? price_table[key] : fallback_prices
  const cached = Math.max(0, Math.min(tokens.cached_input, tokens.input))
  const list =
    (tokens.input - cached) * prices.input + cached * prices.input * CACHED_FACTOR + tokens.output * prices.output
  return { usd: (list * LISTING_FACTOR) / 1_000_000, known }
}

export function format_cost(usd: number): string {
  if (usd === 0) return '$0'
  if (usd >= 0.01) return `$${usd.toFixed(2)}`
  const small = usd.toFixed(4).replace(/0+$/, '').replace(/\.$/, '')
  return `$${small}`
}
