// Sign-in links of the app's own scheme: which rule a URL asks for, and its text with the values masked.

export type LinkAction =
  | { kind: 'tokens'; access: string; refresh: string }
  | { kind: 'code'; code: string }
  | { kind: 'user'; userId: string }

/** How long a sign-in started from the login screen accepts links that finish it. */
export const SIGN_IN_PENDING_MS = 30 * 60_000

// Values that sign a user in; never shown in a diagnostic line.
const secret_params = new Set(['access', 'refresh', 'code', 'token', 'user_id'])

function decode(value: string): string {
  try {
    return decodeURIComponent(value)
  } catch {
    return value
  }
}

/** The query parameters by lower-cased name; each value runs to the next "&", the first of a name wins. */
function query_params(url: string): Map<string, string> {
  const params = new Map<string, string>()
  const start = url.indexOf('?')
  if (start < 0) return params
  const end = url.indexOf('#', start)
  const query = url.slice(start + 1, end < 0 ? undefined : end)
  for (const pair of query.split('&')) {
    const eq = pair.indexOf('=')
    const name = (eq < 0 ? pair : pair.slice(0, eq)).toLowerCase()
    if (name !== '' && !params.has(name)) params.set(name, eq < 0 ? '' : pair.slice(eq + 1))
  }
  return params
}

const USER_ID_PREFIX = /^[0-9a-fA-F-]{36}/

export function link_action(url: string): LinkAction | null {
  const params = query_params(url)
  const access = params.get('access')
  const refresh = params.get('refresh')
  if (access !== undefined && refresh !== undefined) return { kind: 'tokens', access: decode(access), refresh: decode(refresh) }
  const code = params.get('code')
  if (code !== undefined) return { kind: 'code', code: decode(code) }
  for (const name of ['token', 'user_id']) {
    const value = params.get(name)
    const match = value === undefined ? null : USER_ID_PREFIX.exec(decode(value))
    if (match) return { kind: 'user', userId: match[0] }
  }
  return null
}

/** The first URL of the list that asks for a sign-in, with what it asks for. */
export function first_link_action(urls: readonly string[]): { url: string; action: LinkAction } | null {
  for (const url of urls) {
    const action = link_action(url)
    if (action) return { url, action }
  }
  return null
}

/** The URL with the value of every sign-in parameter replaced by "***". */
export function mask_link(url: string): string {
  return url.replace(/([?&])([^=&#]*)=([^&#]*)/g, (whole, sep: string, name: string) =>
    secret_params.has(name.toLowerCase()) ? `${sep}${name}=***` : whole,
  )
}

export function masked_json(urls: unknown): string {
  const list = Array.isArray(urls) ? urls.map((u) => (typeof u === 'string' ? mask_link(u) : u)) : urls
  return JSON.stringify(typeof list === 'string' ? mask_link(list) : list) ?? 'null'
}

/** True while a sign-in started from the login screen at `started` is still waiting for its link. */
export function sign_in_pending(started: number | null, now: number = Date.now()): boolean {
  return started !== null && now - started >= 0 && now - started <= SIGN_IN_PENDING_MS
}
