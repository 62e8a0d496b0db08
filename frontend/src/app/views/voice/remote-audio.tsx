// Plays the assistant's audio. A refused play (no user gesture yet) is left alone.
import { useEffect, useRef } from 'react'

export function RemoteAudio({ stream }: { stream: MediaStream | null }) {
  const audio = useRef<HTMLAudioElement>(null)
  useEffect(() => {
    const element = audio.current
    if (!element) return
    element.srcObject = stream
    if (stream) element.play().catch(() => {})
    return () => {
      element.srcObject = null
    }
  }, [stream])
  return <audio ref={audio} autoPlay className="hidden" data-testid="voice-audio" />
}
