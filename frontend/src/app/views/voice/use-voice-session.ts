// The Voice view's state: one sidecar and at most one call at a time. An attempt number lets an end or
// leaving the view win over a start that is still waiting for the native side.
import { useCallback, useEffect, useRef, useState } from 'react'
import { error_text } from '@/lib/native'
import type { CallState } from './call-constants'
import { next_transcript } from './transcript'
import { VoiceCall } from './voice-call'
import { create_call, delete_call, local_token, sidecar_status, start_sidecar, stop_sidecar } from './voice-native'

export type VoiceViewState = CallState | 'unavailable'

export class VoiceStartCancelled extends Error {
  constructor() {
    super('语音启动已取消')
    this.name = 'VoiceStartCancelled'
  }
}

/** A failure shown to the user: a dictionary key of the view, or a text as the native side gave it. */
export type ShownError = { key: string } | { text: string }

class SidecarNotReady extends Error {}

const ACTIVE: ReadonlySet<VoiceViewState> = new Set(['requesting-permission', 'connecting', 'connected'])

export interface VoiceSession {
  state: VoiceViewState
  muted: boolean
  transcript: string
  lastEventType: string | null
  eventCount: number
  error: ShownError | null
  remoteStream: MediaStream | null
  start: () => Promise<void>
  end: () => Promise<void>
  toggleMute: () => void
}

export function useVoiceSession(): VoiceSession {
  const [state, setState] = useState<VoiceViewState>('idle')
  const [muted, setMuted] = useState(false)
  const [transcript, setTranscript] = useState('')
  const [lastEventType, setLastEventType] = useState<string | null>(null)
  const [eventCount, setEventCount] = useState(0)
  const [error, setError] = useState<ShownError | null>(null)
  const [remoteStream, setRemoteStream] = useState<MediaStream | null>(null)
  const call = useRef<VoiceCall | null>(null)
  const attempt = useRef(0)
  const mounted = useRef(true)
  const stateRef = useRef(state)
  stateRef.current = state

  useEffect(() => {
    mounted.current = true
    sidecar_status().catch(() => {
      if (mounted.current) setState('unavailable')
    })
    return () => {
      mounted.current = false
      attempt.current += 1
      call.current?.stop()
      call.current = null
      void stop_sidecar()
    }
  }, [])

  const start = useCallback(async () => {
    if (ACTIVE.has(stateRef.current)) return
    attempt.current += 1
    const mine = attempt.current
    const current = () => {
      if (attempt.current !== mine) throw new VoiceStartCancelled()
    }
    // A call of an older attempt, stopped late, must not overwrite what a newer one shows.
    const live = () => mounted.current && attempt.current === mine
    setError(null)
    setTranscript('')
    setLastEventType(null)
    setEventCount(0)
    setState('requesting-permission')
    stateRef.current = 'requesting-permission'
    let created: VoiceCall | null = null
    try {
      const started = await start_sidecar()
      current()
      const base_url = typeof started?.base_url === 'string' ? started.base_url : ''
      if (started?.running !== true || base_url === '') throw new SidecarNotReady()
      const token = await local_token()
      current()
      created = new VoiceCall({
        baseUrl: base_url,
        localToken: typeof token === 'string' ? token : '',
        createCall: create_call,
        deleteCall: delete_call,
        onStateChange: (next) => {
          if (live()) setState(next)
        },
        onRemoteStream: (stream) => {
          if (live()) setRemoteStream(stream)
        },
        onEvent: (event) => {
          if (!live()) return
          setEventCount((n) => n + 1)
          setLastEventType(typeof event.type === 'string' ? event.type : 'unknown')
        },
        onTranscript: (text, event) => {
          if (live()) setTranscript((now) => next_transcript(now, text, event))
        },
      })
      call.current = created
      await created.start()
      current()
    } catch (failure) {
      if (created) {
        created.stop()
        if (call.current === created) call.current = null
      }
      const cancelled = failure instanceof VoiceStartCancelled || attempt.current !== mine
      void stop_sidecar()
      if (cancelled || !mounted.current) return
      setState('error')
      setError(failure instanceof SidecarNotReady ? { key: 'voicePage.errors.sidecarNotReady' } : { text: error_text(failure) })
    }
  }, [])

  const end = useCallback(async () => {
    const ending = call.current
    call.current = null
    // Stopped before the attempt moves on, so the view still follows it through "ending" to "ended".
    ending?.stop()
    const mine = ++attempt.current
    await stop_sidecar()
    // A call started while the sidecar stopped is the user's now; this late end leaves it alone.
    if (!mounted.current || attempt.current !== mine) return
    setState('ended')
    setRemoteStream(null)
    setMuted(false)
  }, [])

  const toggleMute = useCallback(() => {
    const next = !muted
    call.current?.setMuted(next)
    setMuted(next)
  }, [muted])

  return { state, muted, transcript, lastEventType, eventCount, error, remoteStream, start, end, toggleMute }
}
