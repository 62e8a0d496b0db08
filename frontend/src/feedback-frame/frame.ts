// The feedback frame's script. It runs in a sandboxed frame without the page's origin, so the hosted widget
// it loads cannot reach the page's document or its bridge; the page hands it the sign-on token by message.
// Built as its own entry with no imports: the file is loaded as a classic script.
import type { FrameEvent, PageMessage } from '@/app/feedback/frame-protocol'
import type { FeedbackSettings } from '@/lib/settings'

declare const __QUARN_FEEDBACK__: FeedbackSettings | null

type Handler = (result?: { success?: unknown }) => void
type Quackback = ((command: string, ...args: unknown[]) => void) & { q?: unknown[][] }

const SCRIPT_ID = 'quarn-quackback-sdk'
const widget_window = window as unknown as { Quackback?: Quackback }
let started = false
let identified = false
let destroyed = false

function tell_page(event: FrameEvent): void {
  // Nothing secret goes this way; the page checks that the message came from this frame's window.
  window.parent.postMessage({ quarnFeedback: event }, '*')
}

function widget(): Quackback | undefined {
  const value = widget_window.Quackback
  return typeof value === 'function' ? value : undefined
}

function destroy(): void {
  destroyed = true
  widget()?.('destroy')
  document.getElementById(SCRIPT_ID)?.remove()
}

function fail(): void {
  if (destroyed) return
  destroy()
  tell_page('error')
}

function start(token: string): void {
  const settings = __QUARN_FEEDBACK__
  if (started || destroyed) return
  started = true
  if (settings === null) {
    fail()
    return
  }
  const stub: Quackback = (...args: unknown[]) => {
    stub.q?.push(args)
  }
  stub.q = [['init', { instanceUrl: settings.service_url, launcher: false, identity: { ssoToken: token } }]]
  widget_window.Quackback = stub

  const script = document.createElement('script')
  script.id = SCRIPT_ID
  script.src = settings.script_url
  script.async = true
  script.integrity = settings.integrity
  script.crossOrigin = 'anonymous'
  script.addEventListener('load', () => {
    const sdk = widget()
    if (destroyed || sdk === undefined) return
    sdk('on', 'identify', ((result) => {
      if (destroyed) return
      if (result?.success !== true) {
        fail()
        return
      }
      identified = true
      tell_page('ready')
    }) satisfies Handler)
    sdk('on', 'close', (() => {
      if (!destroyed) tell_page('close')
    }) satisfies Handler)
    sdk('on', 'ready', (() => {
      if (!destroyed) widget()?.('identify', { ssoToken: token })
    }) satisfies Handler)
  })
  // A script that cannot be fetched, or whose content does not match the hash, never runs.
  script.addEventListener('error', fail)
  document.head.appendChild(script)
}

// Loaded as a document of its own (not framed), its "parent" would be itself: it then does nothing.
const framed = window.parent !== window

if (framed) window.addEventListener('message', (event: MessageEvent) => {
  if (event.source !== window.parent) return
  const message = event.data as PageMessage | null
  if (message === null || typeof message !== 'object') return
  if (message.quarnFeedback === 'start' && typeof message.token === 'string') start(message.token)
  else if (message.quarnFeedback === 'open' && identified && !destroyed) widget()?.('open')
  else if (message.quarnFeedback === 'destroy' && !destroyed) destroy()
})

if (framed) tell_page('loaded')
