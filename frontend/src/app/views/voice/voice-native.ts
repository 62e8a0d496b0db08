// The native side of a voice call: the sidecar's life and the call's signalling.
import { invoke, request } from '@/lib/native'
import type { voice_session } from './call-constants'
import type { CallAnswer } from './voice-call'

export interface SidecarStart {
  running?: unknown
  base_url?: unknown
}

export const sidecar_status = () => invoke('voice_sidecar_status')
export const start_sidecar = () => request<SidecarStart | null>('voice_sidecar_start')
export const local_token = () => invoke<unknown>('voice_sidecar_local_token')
/** Stops the sidecar; a failure changes nothing the user could act on. */
export const stop_sidecar = () => request('voice_sidecar_stop').then(
  () => {},
  () => {},
)

export async function create_call(offer: { sdp: string; session: typeof voice_session }): Promise<CallAnswer> {
  const answer = await request<{ sdp?: unknown; location?: unknown } | null>('voice_sidecar_call', offer)
  return {
    sdp: typeof answer?.sdp === 'string' ? answer.sdp : '',
    location: typeof answer?.location === 'string' ? answer.location : '',
  }
}

export const delete_call = (callId: string) => request('voice_sidecar_delete_call', { callId })
