// Views other than the shell's first one load from chunks of their own, so the page's first script holds
// only the sign-in screen and the shell with its first view. Every chunk is fetched once the shell has
// shown; a view whose chunk is in renders at once, as if it had been in the first script.
import { type ComponentType, createElement, type FunctionComponent, lazy } from 'react'

const preloads: Array<() => Promise<void>> = []

/** The component `pick` takes from the module `load` fetches, and its preload. */
export function view_chunk<P extends object, M>(load: () => Promise<M>, pick: (module: M) => ComponentType<P>): FunctionComponent<P> {
  let loaded: ComponentType<P> | null = null
  let pending: Promise<void> | null = null
  const preload = () =>
    (pending ??= load().then(
      (module) => {
        loaded = pick(module)
      },
      (error: unknown) => {
        // A failed fetch is tried again by the next render, which then shows the failure.
        pending = null
        throw error
      },
    ))
  preloads.push(() => preload().catch(() => {}))
  const Waiting = lazy(async () => {
    await preload()
    return { default: loaded as ComponentType<P> }
  })
  return function ViewChunk(props: P) {
    return loaded ? createElement(loaded, props) : createElement(Waiting, props)
  }
}

/** Fetches every view's chunk; the ones fetched already cost nothing. */
export function preload_view_chunks(): Promise<void[]> {
  return Promise.all(preloads.map((preload) => preload()))
}
