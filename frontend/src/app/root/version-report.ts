// Reports the app's version to the admin server once per page; the answer may demand a newer version,
// which the forced-update dialog then enforces. Any failure or other answer demands nothing.
import { useEffect, useState } from 'react'
import { read_app_version } from '@/app/updates/app-version'
import { request } from '@/lib/native'
import { admin_base_url } from '@/lib/settings'

export interface ForcedUpdate {
  /** The running version; empty when the framework could not say. */
  current: string
  min: string
}

export async function report_version(): Promise<ForcedUpdate | null> {
  let answer: unknown
  try {
    const data = await request<unknown>('report_version', { adminUrl: admin_base_url })
    answer = typeof data === 'string' ? JSON.parse(data) : data
  } catch {
    return null
  }
  if (answer === null || typeof answer !== 'object') return null
  const { forceUpdate, minVersion } = answer as { forceUpdate?: unknown; minVersion?: unknown }
  if (forceUpdate !== true || typeof minVersion !== 'string' || minVersion === '') return null
  return { current: await read_app_version(), min: minVersion }
}

// One report per page life, whoever asks and however often the root mounts.
let reported: Promise<ForcedUpdate | null> | null = null

/** Sends the version report at the first mount; the forced update it demanded, or null. */
export function useVersionReport(): ForcedUpdate | null {
  const [forced, setForced] = useState<ForcedUpdate | null>(null)
  useEffect(() => {
    let gone = false
    reported ??= report_version()
    void reported.then((result) => {
      if (!gone) setForced(result)
    })
    return () => {
      gone = true
    }
  }, [])
  return forced
}
