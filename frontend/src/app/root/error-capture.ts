// Every uncaught page error goes to the local activity log; when the user agreed to error reports it is
// also sent to the admin server. Neither call may raise a new error.
import { invoke } from '@/lib/native'
import { read_stored, storage_keys } from '@/lib/storage'

type ErrorKind = 'error' | 'unhandledrejection'

/** Records a page error as the capture does, for a failure the page also shows. */
export function record_page_error(value: unknown): void {
  record(rejection_message(value) === 'unhandledrejection' ? 'error' : rejection_message(value), stack_of(value), 'error')
}

function record(message: string, stack: string | null, kind: ErrorKind): void {
  invoke('record_client_error', { message, kind }).catch(() => {})
  // Read at the moment of each error: the preference may change while the page runs.
  if (read_stored(storage_keys.error_reporting) === '1') invoke('report_error', { message, stack, kind }).catch(() => {})
}

function stack_of(value: unknown): string | null {
  if (value === null || typeof value !== 'object') return null
  const stack = (value as { stack?: unknown }).stack
  return typeof stack === 'string' ? stack : null
}

export function rejection_message(reason: unknown): string {
  if (typeof reason === 'string') return reason
  const message = reason !== null && typeof reason === 'object' ? (reason as { message?: unknown }).message : undefined
  return typeof message === 'string' && message !== '' ? message : 'unhandledrejection'
}

/** Listens for the page's uncaught errors and rejections; returns the function that stops it. */
export function install_error_capture(target: Window = window): () => void {
  const on_error = (event: ErrorEvent) => record(event.message || 'error', stack_of(event.error), 'error')
  const on_rejection = (event: PromiseRejectionEvent) =>
    record(rejection_message(event.reason), stack_of(event.reason), 'unhandledrejection')
  target.addEventListener('error', on_error)
  target.addEventListener('unhandledrejection', on_rejection)
  return () => {
    target.removeEventListener('error', on_error)
    target.removeEventListener('unhandledrejection', on_rejection)
  }
}
