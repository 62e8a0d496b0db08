// A single-flight refresher that skips loads started less than `throttleMs` ago unless forced.

export interface ThrottledRefresherOptions<T> {
  load: () => Promise<T>
  onStart?: () => void
  onSuccess?: (value: T) => void
  /** Receives nothing: the load's error is dropped here. */
  onFailure?: () => void
  onFinish?: () => void
  now?: () => number
  throttleMs?: number
}

export interface ThrottledRefresher {
  /** Always resolves; a load already in flight is shared, also when `force` is set. */
  refresh(options?: { force?: boolean }): Promise<void>
}

export function throttled_refresher<T>(options: ThrottledRefresherOptions<T>): ThrottledRefresher {
  const now = options.now ?? (() => Date.now())
  const throttleMs = options.throttleMs ?? 10_000
  let in_flight: Promise<void> | null = null
  // The start of the last load, not its end.
  let last_start: number | null = null

  return {
    refresh({ force = false } = {}) {
      if (in_flight) return in_flight
      const started = now()
      if (!force && last_start !== null && started - last_start < throttleMs) return Promise.resolve()
      last_start = started
      options.onStart?.()
      let run: Promise<void> | null = null
      run = (async () => {
        // Never settle before `in_flight` holds this run, even when `load` throws at once.
        await undefined
        try {
          const value = await options.load()
          options.onSuccess?.(value)
        } catch {
          options.onFailure?.()
        } finally {
          if (in_flight === run) in_flight = null
          options.onFinish?.()
        }
      })()
      in_flight = run
      return run
    },
  }
}
