// The onboarding fixture mode: acceptance runs of the native side drive the install dialog through it.
// Outside a fixture mode nothing here sends more than the one shared mode query.
import { invoke } from '@/lib/native'

export const test_ids = {
  modal: 'codex-onboarding-modal',
  install: 'codex-onboarding-mac-install',
  manual: 'codex-onboarding-manual-install',
} as const

/** The mode, or null when none is set; a failed query counts as none. */
export async function query_fixture_mode(): Promise<string | null> {
  try {
    const mode = await invoke<unknown>('codex_onboarding_fixture_mode')
    return typeof mode === 'string' && mode !== '' ? mode : null
  } catch {
    return null
  }
}

export function record_fixture_event(event: string, elapsedMs: number): void {
  invoke('codex_onboarding_record', { event, elapsedMs: Math.max(0, Math.round(elapsedMs)) }).catch(() => {})
}

export function by_test_id(id: string): HTMLElement | null {
  return document.querySelector<HTMLElement>(`[data-testid="${id}"]`)
}

/** Looks for an element every `everyMs` until `found` gives one or `forMs` passed; resolves with it or null. */
export function poll_for<T>(found: () => T | null, everyMs: number, forMs: number): Promise<T | null> {
  return new Promise((resolve) => {
    const started = performance.now()
    const look = () => {
      const hit = found()
      if (hit !== null) return resolve(hit)
      if (performance.now() - started >= forMs) return resolve(null)
      setTimeout(look, everyMs)
    }
    look()
  })
}
