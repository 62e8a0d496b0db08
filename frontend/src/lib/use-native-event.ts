// A component's event listener: subscribed while mounted, unsubscribed when it goes away (also when it
// goes away before the subscription stood).
import { useEffect, useRef } from 'react'
import type { BridgeEvent } from '@/lib/bridge-types'
import { listen } from '@/lib/native'

export function useNativeEvent<T = unknown>(event: string, handler: (payload: T, event: BridgeEvent<T>) => void): void {
  const latest = useRef(handler)
  latest.current = handler

  useEffect(() => {
    let gone = false
    let stop: (() => void) | null = null
    listen<T>(event, (e) => {
      if (!gone) latest.current(e.payload, e)
    }).then(
      (unlisten) => {
        if (gone) unlisten()
        else stop = unlisten
      },
      () => {},
    )
    return () => {
      gone = true
      stop?.()
    }
  }, [event])
}
