// The LAN bridge's commands and the view's copy of its state.
import { invoke } from '@/lib/native'

export interface BridgeView {
  lan: boolean
  lanUrl: string
  pairCode: string
  cdp: boolean
}

/** The view's copy of a `BridgeStatus`; a null address or code reads as empty. */
export function bridge_view(status: unknown): BridgeView {
  const s = (status !== null && typeof status === 'object' ? status : {}) as Record<string, unknown>
  return {
    lan: s.running === true,
    lanUrl: typeof s.url === 'string' ? s.url : '',
    pairCode: typeof s.pair_code === 'string' ? s.pair_code : '',
    cdp: s.codex_cdp === true,
  }
}

export const bridge_start = () => invoke('bridge_start')
export const bridge_stop = () => invoke('bridge_stop')
export const bridge_status = async (): Promise<BridgeView> => bridge_view(await invoke('bridge_status'))
