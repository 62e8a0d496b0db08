// The page's one message box: callers await `show_message`, which settles when the user acknowledges it.
// Messages queue and show one at a time, in the order they were asked for.
import { useSyncExternalStore } from 'react'

export interface MessageRequest {
  /** The heading; without one the message itself labels the dialog. */
  title?: string
  message: string
  /** "error" draws the heading in the destructive colour; "success" sets a check mark before the message. */
  tone?: 'info' | 'error' | 'success'
}

export interface QueuedMessage extends MessageRequest {
  id: number
  acknowledge: () => void
}

let queue: QueuedMessage[] = []
let next_id = 0
const subscribers = new Set<() => void>()

function changed(): void {
  for (const notify of [...subscribers]) notify()
}

/** Shows a message over the page; resolves once the user pressed OK (or closed it another way). */
export function show_message(request: MessageRequest | string): Promise<void> {
  const given = typeof request === 'string' ? { message: request } : request
  return new Promise<void>((resolve) => {
    const id = next_id++
    const acknowledge = () => {
      if (!queue.some((m) => m.id === id)) return
      queue = queue.filter((m) => m.id !== id)
      changed()
      resolve()
    }
    queue = [...queue, { ...given, id, acknowledge }]
    changed()
  })
}

function subscribe(notify: () => void): () => void {
  subscribers.add(notify)
  return () => subscribers.delete(notify)
}

const current = (): QueuedMessage | null => queue[0] ?? null

/** The message on screen now, or null. */
export function useCurrentMessage(): QueuedMessage | null {
  return useSyncExternalStore(subscribe, current, current)
}

/** Acknowledges every queued message at once (a page reset; the tests' cleanup). */
export function acknowledge_all_messages(): void {
  for (const message of [...queue]) message.acknowledge()
}
