// The hosted feedback widget, kept in a sandboxed frame of our own page: the widget's script runs there,
// without the page's origin, so it reaches neither this document nor the native bridge. Only the frame is
// given the sign-on token. The frame shows only while the widget's panel is open.
import { useEffect, useRef, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { cn } from '@/lib/cn'
import { FEEDBACK_FRAME_PATH, type FrameMessage, type PageMessage } from './frame-protocol'

export type FeedbackStatus = 'loading' | 'ready' | 'error'

export interface FeedbackWidgetProps {
  token: string
  open: boolean
  onOpenChange: (open: boolean) => void
}

// A frame without allow-same-origin gets an opaque origin of its own.
const FRAME_SANDBOX = 'allow-scripts allow-popups allow-forms'

function WidgetInstance({ token, open, onOpenChange }: FeedbackWidgetProps) {
  const { t } = useTranslation()
  const frame = useRef<HTMLIFrameElement>(null)
  const [status, setStatus] = useState<FeedbackStatus>('loading')
  const on_open_change = useRef(onOpenChange)
  on_open_change.current = onOpenChange

  // The frame's origin is opaque, so no target origin can name it: the message goes to its window alone.
  const send = (message: PageMessage) => frame.current?.contentWindow?.postMessage(message, '*')

  useEffect(() => {
    const from_frame = (event: MessageEvent) => {
      // Only this instance's frame speaks here; an earlier token's frame is gone with its window.
      if (frame.current === null || event.source !== frame.current.contentWindow) return
      const kind = (event.data as FrameMessage | null)?.quarnFeedback
      if (kind === 'loaded') send({ quarnFeedback: 'start', token })
      else if (kind === 'ready') setStatus((s) => (s === 'loading' ? 'ready' : s))
      else if (kind === 'error') setStatus('error')
      else if (kind === 'close') on_open_change.current(false)
    }
    window.addEventListener('message', from_frame)
    return () => {
      window.removeEventListener('message', from_frame)
      send({ quarnFeedback: 'destroy' })
    }
  }, [token])

  const identified = status === 'ready'
  useEffect(() => {
    if (open && identified) send({ quarnFeedback: 'open' })
  }, [open, identified])

  const shown = open && identified
  return (
    <>
      <span className="sr-only" data-testid="feedback-widget-status" data-status={status} />
      <iframe
        ref={frame}
        src={FEEDBACK_FRAME_PATH}
        sandbox={FRAME_SANDBOX}
        title={t('preference.rows.feedback')}
        data-testid="feedback-widget-frame"
        hidden={!shown}
        className={cn(
          'fixed right-4 bottom-4 z-50 h-[min(640px,calc(100vh-2rem))] w-[min(400px,calc(100vw-2rem))] rounded-xl border-0',
          'bg-card shadow-lg ring-1 ring-foreground/10',
        )}
      />
    </>
  )
}

/** Renders the hidden status element (and the frame); each token gets a fresh frame and starts at "loading". */
export function FeedbackWidget(props: FeedbackWidgetProps) {
  return <WidgetInstance key={props.token} {...props} />
}
