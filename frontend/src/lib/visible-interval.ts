// An interval that runs only while the document is visible, with one extra run on each window focus.

export interface VisibleIntervalHost {
  window: Pick<Window, 'addEventListener' | 'removeEventListener'>
  document: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'>
  setInterval: (handler: () => void, ms: number) => unknown
  clearInterval: (id: unknown) => void
}

export interface VisibleIntervalOptions {
  refresh: () => void
  host?: VisibleIntervalHost
  intervalMs?: number
}

function default_host(): VisibleIntervalHost {
  return {
    window,
    document,
    setInterval: (handler, ms) => window.setInterval(handler, ms),
    clearInterval: (id) => window.clearInterval(id as number),
  }
}

/** Starts at once; returns the stop function, which also removes both listeners. */
export function visible_interval(options: VisibleIntervalOptions): () => void {
  const host = options.host ?? default_host()
  const intervalMs = options.intervalMs ?? 20_000
  let timer: unknown = null
  const visible = () => host.document.visibilityState === 'visible'

  const stop_interval = () => {
    if (timer === null) return
    host.clearInterval(timer)
    timer = null
  }
  const start = () => {
    if (!visible()) return
    options.refresh()
    if (timer === null) timer = host.setInterval(() => options.refresh(), intervalMs)
  }
  const on_focus = () => {
    if (visible()) options.refresh()
  }
  const on_visibility = () => {
    if (visible()) start()
    else stop_interval()
  }

  host.window.addEventListener('focus', on_focus)
  host.document.addEventListener('visibilitychange', on_visibility)
  start()

  return () => {
    stop_interval()
    host.window.removeEventListener('focus', on_focus)
    host.document.removeEventListener('visibilitychange', on_visibility)
  }
}
