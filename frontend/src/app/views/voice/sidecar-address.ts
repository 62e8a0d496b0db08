// The two addresses the voice call trusts: the sidecar's base URL (loopback HTTP only) and the call id
// taken from the `location` the sidecar answers with.

const LOOPBACK_HOSTS = new Set(['localhost', '127.0.0.1', '[::1]'])
const CALL_ID = /^[A-Za-z0-9_-]{1,160}$/
const CALL_PATH = ['v1', 'realtime', 'calls']

/** The sidecar's base URL without a final "/", or an error when it is not a plain loopback HTTP address. */
export function voice_sidecar_origin(base_url: string): string {
  let url: URL
  try {
    url = new URL(base_url)
  } catch {
    throw new Error('语音 sidecar 地址无效')
  }
  const local =
    LOOPBACK_HOSTS.has(url.hostname.toLowerCase()) &&
    url.protocol === 'http:' &&
    url.username === '' &&
    url.password === '' &&
    url.search === '' &&
    url.hash === ''
  if (!local) throw new Error('语音 sidecar 只允许本机 HTTP 地址')
  const text = url.toString()
  return text.endsWith('/') ? text.slice(0, -1) : text
}

function path_id(url: URL): string | null {
  const segments = url.pathname.split('/').filter((s) => s !== '')
  if (segments.length !== CALL_PATH.length + 1) return null
  return CALL_PATH.every((s, i) => segments[i] === s) ? segments[CALL_PATH.length] : null
}

function query_id(url: URL): string | null {
  if (url.search === '') return null
  const keys = [...url.searchParams.keys()]
  if (keys.length !== 1 || keys[0] !== 'call_id') throw new Error('语音网关返回了无效的 call 地址')
  return url.searchParams.get('call_id')
}

/** The call id that a `location` names, by its path, its query or both (which must agree). */
export function voice_call_id(location: string): string {
  if (location === '') throw new Error('语音网关没有返回 call id')
  let url: URL
  try {
    url = new URL(location, 'http://127.0.0.1')
  } catch {
    throw new Error('语音网关返回了无效的 call 地址')
  }
  const from_path = path_id(url)
  const from_query = query_id(url)
  const id = from_path ?? from_query
  if (id === null || !CALL_ID.test(id)) throw new Error('语音网关返回了无效的 call id')
  if (from_path !== null && from_query !== null && from_path !== from_query) throw new Error('语音网关返回了冲突的 call id')
  return id
}
