// The page's own requests to the admin server's sign-in endpoints: JSON in, JSON out, no credentials sent.
import { admin_base_url } from '@/lib/settings'

export interface AdminReply {
  status: number
  ok: boolean
  body: Record<string, unknown>
}

export async function post_admin(path: string, body: Record<string, unknown>): Promise<AdminReply> {
  const response = await fetch(`${admin_base_url}${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
    credentials: 'omit',
  })
  let parsed: unknown = {}
  try {
    parsed = JSON.parse(await response.text())
  } catch {
    parsed = {}
  }
  const object = parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {}
  return { status: response.status, ok: response.ok, body: object }
}

export interface DeviceLimitReply {
  error: 'device_limit_reached'
  devices: Array<{ session_id: string; device_name: string; platform: string; last_seen_at: string }>
  limit: number
  kick_ticket: string
}

export function device_limit_reply(reply: AdminReply): DeviceLimitReply | null {
  if (reply.status !== 409 || reply.body.error !== 'device_limit_reached' || !Array.isArray(reply.body.devices)) return null
  return reply.body as unknown as DeviceLimitReply
}

/** The pair of a successful sign-in answer; null when either is missing. */
export function token_pair(reply: AdminReply): { access: string; refresh: string } | null {
  const { access, refresh } = reply.body
  if (!reply.ok || typeof access !== 'string' || access === '' || typeof refresh !== 'string' || refresh === '') return null
  return { access, refresh }
}

/** Why a reply failed: its `error`, else "HTTP <status>". */
export function reply_failure(reply: AdminReply): string {
  return typeof reply.body.error === 'string' && reply.body.error !== '' ? reply.body.error : `HTTP ${reply.status}`
}

export const auth_paths = {
  magic_link: '/api/v1/auth/magic-link',
  verify_code: '/api/v1/auth/verify-code',
  client_exchange: '/api/v1/auth/client-exchange',
  kick_device: '/api/v1/auth/kick-device',
  authorize: '/api/v1/auth/authorize?host=login',
} as const
