// Platform tests on the browser's user agent.

function user_agent(): string {
  return typeof navigator === 'undefined' ? '' : (navigator.userAgent ?? '')
}

export function is_mac(agent: string = user_agent()): boolean {
  return /Macintosh|Mac OS X/i.test(agent)
}

export function is_windows(agent: string = user_agent()): boolean {
  return /Windows/i.test(agent)
}

/** Evaluated once when the page loads. */
export const page_features: { readonly remote: boolean } = Object.freeze({ remote: is_mac() })
