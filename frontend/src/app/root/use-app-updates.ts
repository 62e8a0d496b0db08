// The app's own update duties: the silent check at start, the interactive check and the tray's request.
import { useCallback, useEffect, useRef, useState } from 'react'
import { check_app_update, framework_updater, type UpdateOffer, type UpdateStatus } from '@/app/updates/app-update'
import { useNativeEvent } from '@/lib/use-native-event'

export function useAppUpdates(diag: (line: string) => void) {
  const [status, setStatus] = useState<UpdateStatus | null>(null)
  const [available, setAvailable] = useState<UpdateOffer | null>(null)
  const [bannerDismissed, setBannerDismissed] = useState(false)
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
  }, [checkAppUpdate])

  useNativeEvent('tray-check-update', () => void checkAppUpdate(true))

  return {
    status,
    available,
    bannerDismissed,
    dismissBanner: () => setBannerDismissed(true),
    checkAppUpdate,
  }
}

export type AppUpdates = ReturnType<typeof useAppUpdates>
