// Opens a page of the organisation's web console in the user's browser, already signed in through a
// one-time link. The link carries a session, so it is opened only over TLS or on this machine.
import { invoke } from '@/lib/native'
import { admin_base_url } from '@/lib/settings'

export const CONSOLE_HOME = '/workspace'

/** A path of the console that is safe to send as `next`: same origin as `base`, never protocol-relative. */
export function console_next_path(wanted: unknown, base: string = admin_base_url): string {
  if (typeof wanted !== 'string' || wanted === '' || wanted.includes('\\')) return CONSOLE_HOME
  let resolved: URL
  let origin: string
  try {
    resolved = new URL(wanted, base)
    origin = new URL(base).origin
  } catch {
    return CONSOLE_HOME
  }
  if (resolved.origin !== origin) return CONSOLE_HOME
  const path = resolved.pathname + resolved.search
  return path.startsWith('/') && !path.startsWith('//') ? path : CONSOLE_HOME
}

function is_loopback(hostname: string): boolean {
  const host = hostname.toLowerCase()
  if (host === 'localhost' || host === '[::1]') return true
  const octets = host.split('.')
  return octets.length === 4 && octets[0] === '127' && octets.every((o) => /^\d{1,3}$/.test(o) && Number(o) <= 255)
}

/** https, or plain http to this machine: the only places a sign-in link may go. */
export function is_secure_link(link: string): boolean {
  let url: URL
  try {
    url = new URL(link)
  } catch {
    return false
  }
  return url.protocol === 'https:' || (url.protocol === 'http:' && is_loopback(url.hostname))
}

/** Opens `path` of the web console signed in; any failure (no link, an unsafe one, no browser) rejects. */
export async function open_console_page(path: string = CONSOLE_HOME): Promise<void> {
  const link = await invoke<unknown>('console_auth_url', { adminUrl: admin_base_url, next: console_next_path(path) })
  if (typeof link !== 'string' || link === '') throw new Error('console_auth_url returned no link')
  if (!is_secure_link(link)) throw new Error('console link refused: only https (or http on this machine) is opened')
  await invoke('plugin:opener|open_url', { url: link })
}
