// The sign-in screen's diagnostic lines: the newest few, each stamped with the UTC time of day.

export const DIAGNOSTIC_LINES_KEPT = 8

function two(n: number): string {
  return String(n).padStart(2, '0')
}

export function diagnostic_line(text: string, at: Date = new Date()): string {
  return `${two(at.getUTCHours())}:${two(at.getUTCMinutes())}:${two(at.getUTCSeconds())} ${text}`
}

export function with_line(lines: readonly string[], text: string, at?: Date): string[] {
  return [...lines, diagnostic_line(text, at)].slice(-DIAGNOSTIC_LINES_KEPT)
}
