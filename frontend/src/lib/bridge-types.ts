// The page ↔ host bridge as the native host installs it on the window (`window.__QUARN_IPC__`).

/** Marks the page's drag region: the host toggles maximise on a double click on such an element. */
export const DRAG_REGION_ATTRIBUTE = 'data-quarn-drag-region'

export interface BridgeEvent<T = unknown> {
  event: string
  id: number
  payload: T
}

export type Unlisten = () => void

export interface QuarnIpc {
  /** Resolves with the parsed JSON answer; rejects with the parsed JSON value itself (a text or `{message}`). */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>
  /** Resolves with the unlisten function once the subscription stands. */
  listen(event: string, handler: (event: BridgeEvent) => void): Promise<Unlisten>
}

export interface QuarnBoot {
  ready(kind: 'login' | 'workspace'): void
  report(stage: string, detail?: string | null): void
}

declare global {
  interface Window {
    __QUARN_IPC__?: QuarnIpc
    __QUARN_BOOT__?: QuarnBoot
    __quarnCodexOnboardingAutoClickStarted?: boolean
  }
}
