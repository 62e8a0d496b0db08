// The Updates group's check: ask the updater, download and install with a progress line, restart.
import { error_text } from '@/lib/native'
import type { AppUpdateSeams, UpdaterEvent, UpdateStatus } from '@/app/updates/app-update'

export type UpdaterSeams = Pick<AppUpdateSeams, 'check' | 'downloadAndInstall' | 'relaunch' | 'recordCheck'>

/** Folds the download's events into a status line; without a content length the line stays as it was. */
export function download_progress() {
  let total = 0
  let received = 0
  return (event: UpdaterEvent): UpdateStatus | null => {
    if (event.event === 'Started') {
      total = typeof event.data?.contentLength === 'number' ? event.data.contentLength : 0
      return null
    }
    if (event.event === 'Progress') {
      received += typeof event.data?.chunkLength === 'number' ? event.data.chunkLength : 0
      return total > 0 ? { key: 'update.downloading', values: { pct: Math.round((received / total) * 100) } } : null
    }
    if (event.event === 'Finished') return { key: 'update.installing' }
    return null
  }
}

/** Every failure, whichever step it comes from, ends in `update.failed` with its text. */
export async function run_update_check(seams: UpdaterSeams, setStatus: (status: UpdateStatus) => void): Promise<void> {
  setStatus({ key: 'update.checking' })
  seams.recordCheck()
  try {
    const offer = await seams.check()
    if (!offer) {
      setStatus({ key: 'update.upToDate' })
      return
    }
    setStatus({ key: 'update.found', values: { version: offer.version } })
    const progress = download_progress()
    await seams.downloadAndInstall((event) => {
      const status = progress(event)
      if (status) setStatus(status)
    })
    await seams.relaunch()
  } catch (failure) {
    setStatus({ key: 'update.failed', values: { msg: error_text(failure) } })
  }
}
