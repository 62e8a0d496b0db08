// The default file name of a session's Markdown export.
import { date_stamp } from '@/lib/date-stamp'

const SLUG_LIMIT = 60

export function export_file_slug(title: string): string {
  const slug = title
    .replace(/[\\/:*?"<>|\s]+/g, '-')
    .replace(/^-+|-+$/g, '')
  // Counted in characters, so a cut never splits a surrogate pair.
  const cut = Array.from(slug).slice(0, SLUG_LIMIT).join('')
  return cut === '' ? 'session' : cut
}

export function session_file_name(title: string, id: string, now: Date = new Date()): string {
  return `quarn-session-${export_file_slug(title !== '' ? title : id)}-${date_stamp(now)}.md`
}
