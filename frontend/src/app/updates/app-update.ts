// The app's own update check through the framework's updater: find, download, install, relaunch.
import { error_text, invoke, listen } from '@/lib/native'
import { record_update_check } from './last-check'
import { is_no_platform_error } from './updater-error'

/** The update status line, translated where it is shown. */
export interface UpdateStatus {
  key: string
  values?: Record<string, string | number>
}

export interface UpdateOffer {
  version: string
}

export interface UpdaterEvent {
  event?: string
  data?: { contentLength?: number | null; chunkLength?: number }
}

/** What the check touches, so that it can run against fakes. */
export interface AppUpdateSeams {
  setStatus: (status: UpdateStatus | null) => void
  setAvailable: (offer: UpdateOffer) => void
  diag: (line: string) => void
  check: () => Promise<UpdateOffer | null>
  downloadAndInstall: (onEvent: (event: UpdaterEvent) => void) => Promise<void>
  relaunch: () => Promise<void>
  recordCheck: () => void
}

export async function check_app_update(interactive: boolean, seams: AppUpdateSeams): Promise<void> {
  seams.setStatus(interactive ? { key: 'update.checking' } : null)
  if (interactive) seams.recordCheck()
  try {
    const offer = await seams.check()
    if (!offer) {
      seams.setStatus(interactive ? { key: 'update.upToDate' } : null)
      return
    }
    if (!interactive) {
      seams.setAvailable(offer)
      seams.setStatus({ key: 'update.available', values: { version: offer.version } })
      return
    }
    seams.setStatus({ key: 'update.found', values: { version: offer.version } })
    let length = 0
    let received = 0
    await seams.downloadAndInstall((e) => {
      if (e.event === 'Started') {
        length = typeof e.data?.contentLength === 'number' ? e.data.contentLength : 0
      } else if (e.event === 'Progress') {
        received += typeof e.data?.chunkLength === 'number' ? e.data.chunkLength : 0
        if (length > 0) seams.setStatus({ key: 'update.downloading', values: { pct: Math.round((received * 100) / length) } })
      } else if (e.event === 'Finished') {
        seams.setStatus({ key: 'update.installing' })
      }
    })
    await seams.relaunch()
  } catch (value) {
    const text = error_text(value)
    if (is_no_platform_error(text)) {
      seams.setStatus(interactive ? { key: 'update.platformUnavailable' } : null)
      seams.diag(`update: no updater artifact published for this platform yet (${text})`)
      return
    }
    seams.setStatus({ key: 'update.failed', values: { msg: text } })
    seams.diag(`update check failed: ${text}`)
  }
}

// Each download names its own progress event, so overlapping checks never hear each other.
let progress_channels = 0

/** The framework's updater, its relaunch and the check recorder as the page reaches them. */
export const framework_updater: Pick<AppUpdateSeams, 'check' | 'downloadAndInstall' | 'relaunch' | 'recordCheck'> = {
  check: async () => {
    const offer = await invoke<{ version?: unknown } | null>('plugin:updater|check')
    if (offer === null || typeof offer !== 'object') return null
    return { version: typeof offer.version === 'string' ? offer.version : '' }
  },
  downloadAndInstall: async (onEvent) => {
    const channel = `quarn-updater-progress-${progress_channels++}`
    const stop = await listen<UpdaterEvent>(channel, ({ payload }) => onEvent(payload ?? {}))
    try {
      await invoke('plugin:updater|download_and_install', { onEvent: channel })
    } finally {
      stop()
    }
  },
  relaunch: async () => {
    await invoke('plugin:process|restart')
  },
  recordCheck: () => record_update_check(),
}
