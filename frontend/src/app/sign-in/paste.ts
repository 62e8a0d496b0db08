// What the paste area accepts: a base64url JSON token pair, or a user id.

export type PasteResult = { kind: 'tokens'; access: string; refresh: string } | { kind: 'uuid'; userId: string } | null

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i

function decode_base64url(text: string): string | null {
  const base64 = text.replace(/-/g, '+').replace(/_/g, '/')
  const padded = base64 + '='.repeat((4 - (base64.length % 4)) % 4)
  try {
    const binary = atob(padded)
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0))
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes)
  } catch {
    return null
  }
}

export function parse_paste(input: string): PasteResult {
  const text = input.trim()
  const decoded = decode_base64url(text)
  if (decoded !== null) {
    try {
      const value: unknown = JSON.parse(decoded)
      if (value !== null && typeof value === 'object' && !Array.isArray(value)) {
        const { access, refresh } = value as Record<string, unknown>
        if (typeof access === 'string' && access !== '' && typeof refresh === 'string' && refresh !== '') {
          return { kind: 'tokens', access, refresh }
        }
      }
    } catch {
      // Not JSON: maybe a user id.
    }
  }
  return UUID.test(text) ? { kind: 'uuid', userId: text } : null
}
