// Page-wide DOM events on the window: who raises them and who handles them is fixed per event.
import type { CodexStatus } from '@/lib/native-types'

interface DomEventDetails {
  'quarn:token-changed': undefined
  'quarn:workspace-resolved': undefined
  'quarn:refresh-account': undefined
  'quarn:codex-redetected': CodexStatus
  'quarn:update-checked': number
  /** The page gave Codex back to its own login (cleanup, ChatGPT login): the managed gateway no longer serves it. */
  'quarn:codex-given-back': undefined
  /** An MCP server was added or removed. */
  'quarn:mcp-changed': undefined
}

export type DomEventName = keyof DomEventDetails

export function raise_dom_event<E extends DomEventName>(
  name: E,
  ...detail: DomEventDetails[E] extends undefined ? [] : [DomEventDetails[E]]
): void {
  const event = detail.length > 0 ? new CustomEvent(name, { detail: detail[0] }) : new Event(name)
  window.dispatchEvent(event)
}

/** Returns the function that removes the handler. */
export function on_dom_event<E extends DomEventName>(name: E, handler: (detail: DomEventDetails[E]) => void): () => void {
  const listener = (event: Event) => handler((event as CustomEvent<DomEventDetails[E]>).detail)
  window.addEventListener(name, listener)
  return () => window.removeEventListener(name, listener)
}
