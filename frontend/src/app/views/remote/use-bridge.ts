// The Remote view's switch of the LAN bridge. The dashboard record's values show until the view has read
// the bridge itself; one switch at a time.
import { useCallback, useEffect, useRef, useState } from 'react'
import { useDashboardData } from '@/app/dashboard/contexts'
import { error_text } from '@/lib/native'
import { bridge_start, bridge_status, bridge_stop, type BridgeView } from './bridge-native'

export type Busy = 'starting' | 'stopping' | null

// While the bridge runs its code can change (it replaces a code that met too many wrong guesses).
export const BRIDGE_STATUS_POLL_MS = 5000

export interface BridgeSwitch {
  bridge: BridgeView
  cloud: boolean
  busy: Busy
  startError: string | null
  start: () => Promise<void>
  stop: () => Promise<void>
}

export function useBridge(): BridgeSwitch {
  const { remote } = useDashboardData()
  const [own, setOwn] = useState<BridgeView | null>(null)
  const [busy, setBusy] = useState<Busy>(null)
  const [startError, setStartError] = useState<string | null>(null)
  const switching = useRef(false)

  const run = useCallback(async (action: 'start' | 'stop') => {
    if (switching.current) return
    switching.current = true
    setBusy(action === 'start' ? 'starting' : 'stopping')
    setStartError(null)
    try {
      await (action === 'start' ? bridge_start() : bridge_stop())
      setOwn(await bridge_status())
    } catch (failure) {
      const text = error_text(failure)
      if (action === 'start') setStartError(text)
      console.warn(`[remote] bridge ${action} failed: ${text}`)
    } finally {
      switching.current = false
      setBusy(null)
    }
  }, [])

  const bridge = own ?? { lan: remote.lan, lanUrl: remote.lanUrl, pairCode: remote.pairCode, cdp: remote.cdp }

  useEffect(() => {
    if (!bridge.lan) return
    const timer = setInterval(() => {
      if (switching.current) return
      bridge_status().then(
        (view) => {
          if (!switching.current) setOwn(view)
        },
        () => {},
      )
    }, BRIDGE_STATUS_POLL_MS)
    return () => clearInterval(timer)
  }, [bridge.lan])
  return {
    bridge,
    cloud: remote.cloud,
    busy,
    startError,
    start: useCallback(() => run('start'), [run]),
    stop: useCallback(() => run('stop'), [run]),
  }
}
