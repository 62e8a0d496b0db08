// The install run's progress record (the payload of "codex-install-progress", and the page's own records).
import type { Message } from '@/i18n'

export type InstallStage = 'downloading' | 'opening' | 'complete' | 'failed'

export interface InstallProgress {
  stage: InstallStage
  downloaded: number
  total: number | null
  path: string | null
  error: string | null
  /** The page's own failure, looked up when shown; the native side's failures come as `error` text. */
  message?: Message
}

export type PreflightState = 'idle' | 'checking' | 'manual'

export function failed_progress(error: string | Message): InstallProgress {
  if (typeof error === 'string') return { stage: 'failed', downloaded: 0, total: null, path: null, error }
  return { stage: 'failed', downloaded: 0, total: null, path: null, error: null, message: error }
}

/** The failure text to show: the page's own message, the native text, or the generic one. */
export function failure_message(progress: InstallProgress): Message | string {
  if (progress.message) return progress.message
  return progress.error || { key: 'software.codexOnboarding.failed' }
}

export const downloading_progress: InstallProgress = { stage: 'downloading', downloaded: 0, total: null, path: null, error: null }

/** The percentage shown beside the download, or null while the total is unknown. */
export function download_percent(progress: InstallProgress): number | null {
  if (progress.total === null || progress.total === 0) return null
  return Math.min(100, Math.round((progress.downloaded * 100) / progress.total))
}

/** A progress record from an event payload, or null when it is not one. */
export function read_progress(payload: unknown): InstallProgress | null {
  if (payload === null || typeof payload !== 'object') return null
  const p = payload as Record<string, unknown>
  if (p.stage !== 'downloading' && p.stage !== 'opening' && p.stage !== 'complete' && p.stage !== 'failed') return null
  return {
    stage: p.stage,
    downloaded: typeof p.downloaded === 'number' ? p.downloaded : 0,
    total: typeof p.total === 'number' ? p.total : null,
    path: typeof p.path === 'string' ? p.path : null,
    error: typeof p.error === 'string' ? p.error : null,
  }
}
