// What the assistant said, as the call's data channel reports it.

/** Event types whose text belongs in the transcript. */
export function is_transcript_event(type: unknown): boolean {
  return typeof type === 'string' && (type.startsWith('output_transcript') || type === 'turn.delta')
}

/** The first non-empty text among `text`, `delta` and `transcript`. */
export function voice_transcript_text(event: Record<string, unknown>): string | null {
  for (const key of ['text', 'delta', 'transcript']) {
    const value = event[key]
    if (typeof value === 'string' && value !== '') return value
  }
  return null
}

/** An "output_transcript.added" event replaces the transcript; every other one adds to it. */
export function next_transcript(current: string, text: string, event: Record<string, unknown>): string {
  return event.type === 'output_transcript.added' ? text : current + text
}

/** The parsed event of a data channel message: only text holding a JSON object counts. */
export function parse_event(data: unknown): Record<string, unknown> | null {
  if (typeof data !== 'string') return null
  let value: unknown
  try {
    value = JSON.parse(data)
  } catch {
    return null
  }
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null
}
