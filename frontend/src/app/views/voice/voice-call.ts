// One voice call: the microphone, the WebRTC peer connection and its events channel, and the signalling
// that goes through the native side. A call is started once and never restarted.
import { type CallState, EVENTS_CHANNEL, ICE_GATHERING_WAIT_MS, voice_session } from './call-constants'
import { voice_call_id, voice_sidecar_origin } from './sidecar-address'
import { is_transcript_event, parse_event, voice_transcript_text } from './transcript'

const STOPPED = '语音会话已停止'
const MEDIA_ENDED = '语音媒体连接已结束'

export interface CallAnswer {
  sdp: string
  location: string
}

export interface VoiceCallOptions {
  baseUrl: string
  localToken: string
  createCall: (offer: { sdp: string; session: typeof voice_session }) => Promise<CallAnswer>
  deleteCall: (callId: string) => Promise<unknown>
  onStateChange?: (state: CallState) => void
  onRemoteStream?: (stream: MediaStream) => void
  onEvent?: (event: Record<string, unknown>) => void
  onTranscript?: (text: string, event: Record<string, unknown>) => void
}

/** Resolves once `pc` finished gathering candidates; rejects after `limit_ms` or when the call stops. */
function ice_gathering_complete(pc: RTCPeerConnection, limit_ms: number, cancel: AbortSignal): Promise<void> {
  if (pc.iceGatheringState === 'complete') return Promise.resolve()
  return new Promise((resolve, reject) => {
    const finish = (outcome: () => void) => {
      clearTimeout(timer)
      pc.removeEventListener('icegatheringstatechange', changed)
      cancel.removeEventListener('abort', cancelled)
      outcome()
    }
    const changed = () => {
      if (pc.iceGatheringState === 'complete') finish(resolve)
    }
    const cancelled = () => finish(() => reject(new Error(STOPPED)))
    const timer = setTimeout(() => finish(() => reject(new Error('语音本机 ICE 收集超时'))), limit_ms)
    pc.addEventListener('icegatheringstatechange', changed)
    cancel.addEventListener('abort', cancelled)
  })
}

export class VoiceCall {
  readonly baseUrl: string
  private readonly options: VoiceCallOptions
  private pc: RTCPeerConnection | null = null
  private stream: MediaStream | null = null
  private callId: string | null = null
  private readonly cancel = new AbortController()
  private state: CallState = 'idle'
  private stopped = false

  constructor(options: VoiceCallOptions) {
    this.baseUrl = voice_sidecar_origin(options.baseUrl)
    // Only checked, never kept: the native side holds the token for the requests it makes.
    if (options.localToken === '' || /[\r\n]/.test(options.localToken)) throw new Error('语音本机认证不可用')
    this.options = options
  }

  get currentState(): CallState {
    return this.state
  }

  get muted(): boolean {
    const tracks = this.stream?.getAudioTracks() ?? []
    return tracks.length > 0 && tracks.every((track) => !track.enabled)
  }

  setMuted(muted: boolean): void {
    for (const track of this.stream?.getAudioTracks() ?? []) track.enabled = !muted
  }

  async start(): Promise<void> {
    if (this.state !== 'idle') throw new Error('语音会话已经启动')
    try {
      this.set_state('requesting-permission')
      if (typeof navigator === 'undefined' || !navigator.mediaDevices?.getUserMedia) throw new Error('当前系统不支持麦克风输入')
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: false })
      if (this.stopped) {
        for (const track of stream.getTracks()) track.stop()
        throw new Error(STOPPED)
      }
      this.stream = stream

      this.set_state('connecting')
      const pc = new RTCPeerConnection({ iceServers: [] })
      this.pc = pc
      pc.addEventListener('connectionstatechange', () => {
        if (this.pc !== pc) return
        if (pc.connectionState === 'connected') this.set_state('connected')
        else if (pc.connectionState === 'failed' || pc.connectionState === 'closed') this.media_failed()
      })
      pc.addEventListener('track', (event) => {
        this.options.onRemoteStream?.(event.streams[0] ?? new MediaStream([event.track]))
      })
      pc.addEventListener('datachannel', (event) => this.attach(event.channel))
      this.attach(pc.createDataChannel(EVENTS_CHANNEL))
      for (const track of stream.getAudioTracks()) pc.addTrack(track, stream)

      const offer = await pc.createOffer({ offerToReceiveAudio: true })
      await pc.setLocalDescription(offer)
      await ice_gathering_complete(pc, ICE_GATHERING_WAIT_MS, this.cancel.signal)
      this.check_stopped()
      const sdp = pc.localDescription?.sdp ?? ''
      if (sdp === '') throw new Error('语音没有生成 SDP offer')

      const answer = await this.options.createCall({ sdp, session: voice_session })
      this.callId = voice_call_id(answer.location)
      this.check_stopped()
      if (typeof answer.sdp !== 'string' || !answer.sdp.startsWith('v=0')) throw new Error('语音 sidecar 返回了无效 SDP')
      await pc.setRemoteDescription({ type: 'answer', sdp: answer.sdp })
      this.check_stopped()
      if (pc.connectionState === 'connected') this.set_state('connected')
    } catch (error) {
      this.release()
      if (!this.closing()) this.set_state('error')
      throw error
    }
  }

  stop(): void {
    if (this.state === 'idle' || this.state === 'ended') {
      for (const track of this.stream?.getTracks() ?? []) track.stop()
      return
    }
    this.stopped = true
    this.cancel.abort()
    this.set_state('ending')
    this.release()
    this.set_state('ended')
  }

  private closing(): boolean {
    return this.state === 'ending' || this.state === 'ended'
  }

  private check_stopped(): void {
    if (this.stopped) throw new Error(STOPPED)
  }

  private set_state(state: CallState): void {
    this.state = state
    this.options.onStateChange?.(state)
  }

  private attach(channel: RTCDataChannel): void {
    if (channel.label !== EVENTS_CHANNEL) return
    channel.addEventListener('message', (message) => {
      const event = parse_event(message.data)
      if (!event) return
      this.options.onEvent?.(event)
      if (!is_transcript_event(event.type)) return
      const text = voice_transcript_text(event)
      if (text !== null) this.options.onTranscript?.(text, event)
    })
  }

  private media_failed(): void {
    this.options.onEvent?.({ type: 'client.error', error: MEDIA_ENDED })
    if (this.closing()) return
    this.set_state('error')
    this.release()
  }

  private release(): void {
    const id = this.callId
    this.callId = null
    const pc = this.pc
    this.pc = null
    pc?.close()
    for (const track of this.stream?.getTracks() ?? []) track.stop()
    if (id !== null) this.options.deleteCall(id).catch(() => {})
  }
}
