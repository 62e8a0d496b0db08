// The Remote view's switch of the LAN bridge. The dashboard record's values show until the view has read
// the bridge itself; one switch at a time.
import { useCallback, useRef, useState } from 'react'
import { useDashboardData } from '@/app/dashboard/contexts'
import { error_text } from '@/lib/native'
import { bridge_start, bridge_status, bridge_stop, type BridgeView } from './bridge-native'

export type Busy = 'starting' | 'stopping' | null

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
  return {
    bridge,
    cloud: remote.cloud,
    busy,
    startError,
    start: useCallback(() => run('start'), [run]),
    stop: useCallback(() => run('stop'), [run]),
  }
}
