// The app's own version duties: the silent check at start, the interactive check, the version report
// that may stop a too-old app, and the tray's request to check.
import { useCallback, useEffect, useRef, useState } from 'react'
import { check_app_update, framework_updater, type UpdateOffer, type UpdateStatus } from '@/app/updates/app-update'
import { read_app_version } from '@/app/updates/app-version'
import { request } from '@/lib/native'
import { admin_base_url } from '@/lib/settings'
import { useNativeEvent } from '@/lib/use-native-event'

export interface ForcedUpdate {
  current: string
  min: string
}

/** The forced-update demand of the admin server's answer to the version report, if it makes one. */
export function forced_minimum(answer: unknown): string | null {
  let parsed: unknown = answer
  if (typeof answer === 'string') {
    try {
      parsed = JSON.parse(answer)
    } catch {
      return null
    }
  }
  if (parsed === null || typeof parsed !== 'object') return null
  const { forceUpdate, minVersion } = parsed as { forceUpdate?: unknown; minVersion?: unknown }
  return forceUpdate === true && typeof minVersion === 'string' && minVersion !== '' ? minVersion : null
}

export function useAppUpdates(diag: (line: string) => void) {
  const [status, setStatus] = useState<UpdateStatus | null>(null)
  const [available, setAvailable] = useState<UpdateOffer | null>(null)
  const [bannerDismissed, setBannerDismissed] = useState(false)
  const [forced, setForced] = useState<ForcedUpdate | null>(null)
  const latest_diag = useRef(diag)
  latest_diag.current = diag

  const checkAppUpdate = useCallback((interactive: boolean) => {
    return check_app_update(interactive, {
      ...framework_updater,
      setStatus,
      setAvailable: (offer) => {
        setAvailable(offer)
        setBannerDismissed(false)
      },
      diag: (line) => latest_diag.current(line),
    })
  }, [])

  // Once per page life, also under StrictMode's doubled effects.
  const started = useRef(false)
  useEffect(() => {
    if (started.current) return
    started.current = true
    void checkAppUpdate(false)
    request<unknown>('report_version', { adminUrl: admin_base_url }).then(
      async (answer) => {
        const min = forced_minimum(answer)
        if (min === null) return
        setForced({ current: await read_app_version(), min })
      },
      () => {},
    )
  }, [checkAppUpdate])

  useNativeEvent('tray-check-update', () => void checkAppUpdate(true))

  return {
    status,
    available,
    bannerDismissed,
    dismissBanner: () => setBannerDismissed(true),
    forced,
    checkAppUpdate,
  }
}

export type AppUpdates = ReturnType<typeof useAppUpdates>
