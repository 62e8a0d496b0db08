// The single-sign-on token of the feedback service, from the admin server's reply.
import { NativeError } from '@/lib/native'

export const FEEDBACK_TOKEN_MISSING = 'feedback token missing'

/** The reply's data is a JSON text holding `ssoToken`; anything without a usable token is a failure. */
export function read_sso_token(data: unknown): string {
  let parsed: unknown = null
  if (typeof data === 'string') {
    try {
      parsed = JSON.parse(data)
    } catch {
      parsed = null
    }
  }
  const token = parsed !== null && typeof parsed === 'object' ? (parsed as { ssoToken?: unknown }).ssoToken : undefined
  if (typeof token !== 'string' || token.trim() === '') throw new NativeError(FEEDBACK_TOKEN_MISSING)
  return token
}
