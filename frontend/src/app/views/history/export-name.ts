// File names of exports: a file-name-safe title and the local date stamp.

const SLUG_LIMIT = 60

export function export_file_slug(title: string): string {
  const slug = title
    .replace(/[\\/:*?"<>|\s]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, SLUG_LIMIT)
  return slug === '' ? 'session' : slug
}

/** The local date as "YYYYMMDD". */
export function date_stamp(now: Date = new Date()): string {
  const two = (n: number) => String(n).padStart(2, '0')
  return `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}`
}

export function session_file_name(title: string, id: string, now: Date = new Date()): string {
  return `quarn-session-${export_file_slug(title !== '' ? title : id)}-${date_stamp(now)}.md`
}
