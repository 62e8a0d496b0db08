// The admin server's answer about Codex versions, and when the view offers a download from it.
import { type Message, message } from '@/i18n'

export interface CodexMirrorUpdate {
  installed: string | null
  latest: string | null
  update_available: boolean
  download_url: string | null
}

function text_or_null(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null
}

/** The fields the view uses; anything that is not an object reads as no answer. */
export function read_mirror_update(value: unknown): CodexMirrorUpdate | null {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null
  const record = value as Record<string, unknown>
  return {
    installed: text_or_null(record.installed),
    latest: text_or_null(record.latest),
    update_available: record.update_available === true,
    download_url: text_or_null(record.download_url),
  }
}

/** The address comes from the admin server: only an https one is handed to the system's opener. */
export function https_download_url(mirror: CodexMirrorUpdate | null): string | null {
  const text = mirror?.download_url
  if (!text) return null
  try {
    return new URL(text).protocol === 'https:' ? text : null
  } catch {
    return null
  }
}

export function download_offered(mirror: CodexMirrorUpdate | null): boolean {
  if (mirror === null || https_download_url(mirror) === null) return false
  return mirror.update_available || mirror.installed === null
}

export type PrimaryAction = 'confirm' | 'install' | 'download' | 'check'

export function primary_action(options: { pending: boolean; codexInstalled: boolean; mirror: CodexMirrorUpdate | null }): PrimaryAction {
  if (options.pending) return 'confirm'
  if (!options.codexInstalled) return 'install'
  if (download_offered(options.mirror)) return 'download'
  return 'check'
}

/** What the Codex row may claim: from what is installed and what the mirror said, nothing beyond. */
export type CodexRowState = { kind: 'missing' } | { kind: 'unchecked' } | { kind: 'latest' } | { kind: 'updatable'; latest: string }

export function codex_row_state(installed: boolean, mirror: CodexMirrorUpdate | null): CodexRowState {
  if (!installed) return { kind: 'missing' }
  if (mirror === null) return { kind: 'unchecked' }
  if (mirror.update_available && mirror.latest !== null) return { kind: 'updatable', latest: mirror.latest }
  return { kind: 'latest' }
}

/** The one line that answers a press of "Check for updates". */
export function mirror_check_result(mirror: CodexMirrorUpdate | null): Message {
  if (mirror === null) return message('codexMirror.unknown')
  if (mirror.installed === null) return message('codexMirror.notInstalled', { latest: mirror.latest ?? '?' })
  if (mirror.update_available && mirror.latest !== null) return message('software.updatable', { version: mirror.latest })
  return message('update.upToDate')
}
