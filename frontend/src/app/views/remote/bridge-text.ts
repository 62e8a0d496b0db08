// What the Remote view derives from the bridge's answers: the QR code's text and how a start failure reads.

/** The access address and the pairing code in one link; the phone page pairs by itself from `code`. */
export function qr_payload(url: string, pair_code: string): string {
  return `${url.replace(/\/+$/, '')}/?code=${encodeURIComponent(pair_code)}`
}

const PREFIX = /^(no_codex|timeout):\s*/

/** No Codex app was found: the way on is to install one, not to try again. */
export function start_needs_codex(error: string): boolean {
  return error.startsWith('no_codex')
}

/** The failure as the user reads it, without its machine prefix. */
export function start_failure_text(error: string): string {
  return error.replace(PREFIX, '')
}
