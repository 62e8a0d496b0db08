// The fixed terms of every voice call.

export const VOICE_MODEL = 'gpt-live-1-codex'
export const VOICE_OUTPUT_VOICE = 'vale'
export const VOICE_DELEGATION = 'client'
export const VOICE_INSTRUCTIONS = 'You are the Quarn voice assistant. Respond naturally and concisely.'
export const EVENTS_CHANNEL = 'oai-events'
export const ICE_GATHERING_WAIT_MS = 5_000

/** Sent with the offer. */
export const voice_session = {
  model: VOICE_MODEL,
  audio: { output: { voice: VOICE_OUTPUT_VOICE } },
  delegation: { type: VOICE_DELEGATION },
  instructions: VOICE_INSTRUCTIONS,
} as const

export type CallState = 'idle' | 'requesting-permission' | 'connecting' | 'connected' | 'ending' | 'ended' | 'error'
