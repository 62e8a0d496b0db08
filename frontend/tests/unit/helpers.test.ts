import { describe, expect, it, vi } from 'vitest'
import { on_dom_event, raise_dom_event } from '@/lib/dom-events'
import { is_mac, is_windows } from '@/lib/platform'
import { throttled_refresher } from '@/lib/refresher'
import { read_stored, write_stored } from '@/lib/storage'
import { is_personal_tier, normalize_tier } from '@/lib/tier'
import { visible_interval, type VisibleIntervalHost } from '@/lib/visible-interval'

function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (error: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

describe('throttled_refresher', () => {
  function setup() {
    let clock = 1_000_000
    const log: string[] = []
    const loads: Array<ReturnType<typeof deferred<number>>> = []
    const refresher = throttled_refresher<number>({
      load: () => {
        const d = deferred<number>()
        loads.push(d)
        return d.promise
      },
      onStart: () => log.push('start'),
      onSuccess: (v) => log.push(`success ${v}`),
      onFailure: () => log.push('failure'),
      onFinish: () => log.push('finish'),
      now: () => clock,
    })
    return { refresher, log, loads, advance: (ms: number) => (clock += ms) }
  }

  it('shares the load in flight, also with force', async () => {
    const { refresher, loads, log } = setup()
    const first = refresher.refresh()
    const second = refresher.refresh({ force: true })
    expect(second).toBe(first)
    await Promise.resolve()
    await Promise.resolve()
    expect(loads).toHaveLength(1)
    loads[0].resolve(7)
    await first
    expect(log).toEqual(['start', 'success 7', 'finish'])
  })

  it('skips calls less than 10 s after the last start and runs them from 10 s on', async () => {
    const { refresher, loads, advance } = setup()
    const first = refresher.refresh()
    await Promise.resolve()
    loads[0].resolve(1)
    await first
    advance(9_999)
    await refresher.refresh()
    expect(loads).toHaveLength(1)
    advance(1)
    const third = refresher.refresh()
    await Promise.resolve()
    await Promise.resolve()
    expect(loads).toHaveLength(2)
    loads[1].resolve(2)
    await third
  })

  it('counts from the start of a load, not its end', async () => {
    const { refresher, loads, advance } = setup()
    const first = refresher.refresh()
    await Promise.resolve()
    advance(10_000)
    loads[0].resolve(1)
    await first
    const next = refresher.refresh()
    await Promise.resolve()
    await Promise.resolve()
    expect(loads).toHaveLength(2)
    loads[1].resolve(2)
    await next
  })

  it('force runs inside the throttle window', async () => {
    const { refresher, loads } = setup()
    const first = refresher.refresh()
    await Promise.resolve()
    loads[0].resolve(1)
    await first
    const forced = refresher.refresh({ force: true })
    await Promise.resolve()
    await Promise.resolve()
    expect(loads).toHaveLength(2)
    loads[1].resolve(2)
    await forced
  })

  it('swallows a failed load and still finishes', async () => {
    const { refresher, loads, log } = setup()
    const run = refresher.refresh()
    await Promise.resolve()
    loads[0].reject(new Error('offline'))
    await expect(run).resolves.toBeUndefined()
    expect(log).toEqual(['start', 'failure', 'finish'])
  })

  it('survives a load that throws before returning a promise', async () => {
    const log: string[] = []
    const refresher = throttled_refresher({
      load: () => {
        throw new Error('at once')
      },
      onFailure: () => log.push('failure'),
      onFinish: () => log.push('finish'),
    })
    await expect(refresher.refresh()).resolves.toBeUndefined()
    expect(log).toEqual(['failure', 'finish'])
  })
})

describe('visible_interval', () => {
  function fake_host(state: 'visible' | 'hidden') {
    const listeners = { focus: new Set<() => void>(), visibilitychange: new Set<() => void>() }
    const intervals = new Map<number, () => void>()
    let next = 1
    const target = (kind: 'window' | 'document') => ({
      addEventListener: (type: string, fn: () => void) => {
        if (kind === 'window' ? type === 'focus' : type === 'visibilitychange') listeners[type as 'focus'].add(fn)
      },
      removeEventListener: (type: string, fn: () => void) => listeners[type as 'focus']?.delete(fn),
    })
    const doc = { ...target('document'), visibilityState: state as DocumentVisibilityState }
    const host = {
      window: target('window'),
      document: doc,
      setInterval: (fn: () => void) => {
        intervals.set(next, fn)
        return next++
      },
      clearInterval: (id: unknown) => intervals.delete(id as number),
    } as unknown as VisibleIntervalHost
    return {
      host,
      intervals,
      listeners,
      tick: () => [...intervals.values()].forEach((fn) => fn()),
      focus: () => listeners.focus.forEach((fn) => fn()),
      show: (next_state: 'visible' | 'hidden') => {
        doc.visibilityState = next_state
        listeners.visibilitychange.forEach((fn) => fn())
      },
    }
  }

  it('does nothing while hidden and starts when the document becomes visible', () => {
    const refresh = vi.fn()
    const h = fake_host('hidden')
    visible_interval({ refresh, host: h.host })
    h.focus()
    expect(refresh).not.toHaveBeenCalled()
    expect(h.intervals.size).toBe(0)
    h.show('visible')
    expect(refresh).toHaveBeenCalledTimes(1)
    expect(h.intervals.size).toBe(1)
    h.tick()
    expect(refresh).toHaveBeenCalledTimes(2)
  })

  it('adds one call per focus while visible, beside the interval', () => {
    const refresh = vi.fn()
    const h = fake_host('visible')
    visible_interval({ refresh, host: h.host })
    expect(refresh).toHaveBeenCalledTimes(1)
    h.focus()
    h.focus()
    expect(refresh).toHaveBeenCalledTimes(3)
    expect(h.intervals.size).toBe(1)
  })

  it('stops the interval while hidden and never runs two', () => {
    const refresh = vi.fn()
    const h = fake_host('visible')
    visible_interval({ refresh, host: h.host })
    h.show('hidden')
    expect(h.intervals.size).toBe(0)
    h.show('visible')
    h.show('visible')
    expect(h.intervals.size).toBe(1)
  })

  it('stop ends the interval and removes both listeners', () => {
    const refresh = vi.fn()
    const h = fake_host('visible')
    const stop = visible_interval({ refresh, host: h.host, intervalMs: 5 })
    stop()
    expect(h.intervals.size).toBe(0)
    expect(h.listeners.focus.size).toBe(0)
    expect(h.listeners.visibilitychange.size).toBe(0)
  })

  it('runs on the real window with the default 20 s interval', () => {
    vi.useFakeTimers()
    try {
      const refresh = vi.fn()
      const stop = visible_interval({ refresh })
      expect(refresh).toHaveBeenCalledTimes(1)
      vi.advanceTimersByTime(20_000)
      expect(refresh).toHaveBeenCalledTimes(2)
      window.dispatchEvent(new Event('focus'))
      expect(refresh).toHaveBeenCalledTimes(3)
      stop()
      vi.advanceTimersByTime(60_000)
      expect(refresh).toHaveBeenCalledTimes(3)
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('normalize_tier', () => {
  it.each([
    [' Pro ', 'pro'],
    ['basic', 'basic'],
    ['TEAM', 'team'],
    ['Enterprise', 'team'],
    ['free', null],
    ['', null],
    [3, null],
    [null, null],
    [undefined, null],
  ])('%j gives %j', (value, tier) => {
    expect(normalize_tier(value)).toBe(tier)
  })

  it('counts basic and pro as personal tiers', () => {
    expect([normalize_tier('basic'), normalize_tier('pro'), normalize_tier('team'), null].map(is_personal_tier)).toEqual([
      true,
      true,
      false,
      false,
    ])
  })
})

describe('platform tests', () => {
  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15', true, false],
    ['something mac os x-ish', true, false],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', false, true],
    ['Mozilla/5.0 (X11; Linux x86_64)', false, false],
    ['', false, false],
  ])('%j', (agent, mac, windows) => {
    expect(is_mac(agent)).toBe(mac)
    expect(is_windows(agent)).toBe(windows)
  })
})

describe('storage and DOM events', () => {
  it('reads a failing store as no value and skips a failing write', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied')
    })
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota')
    })
    expect(read_stored('quarn_theme')).toBeNull()
    expect(() => write_stored('quarn_theme', 'dark')).not.toThrow()
  })

  it('carries the detail of an event that has one', () => {
    const seen: unknown[] = []
    const stop_checked = on_dom_event('quarn:update-checked', (at) => seen.push(at))
    const stop_token = on_dom_event('quarn:token-changed', (detail) => seen.push(detail ?? 'no detail'))
    raise_dom_event('quarn:update-checked', 1_700_000_000_000)
    raise_dom_event('quarn:token-changed')
    stop_checked()
    stop_token()
    raise_dom_event('quarn:token-changed')
    expect(seen).toEqual([1_700_000_000_000, 'no detail'])
  })
})
