// Saves a text only when the disk proves it: on some machines the save panel never shows or the system
// drops the write without an error, so a probe is written and read back before the content, and the
// content is read back too.
import { invoke } from '@/lib/native'

export interface SaveDialogOptions {
  defaultPath?: string
  filters?: Array<{ name: string; extensions: string[] }>
  title?: string
}

export const PROBE_PREFIX = 'quarn-write-probe:'

// Page-wide and never reset, so two saves in the same millisecond still write different probes.
let probe_counter = 0

function next_probe(): string {
  const probe = `${PROBE_PREFIX}${Date.now()}:${probe_counter}`
  probe_counter += 1
  return probe
}

async function read_back(path: string): Promise<string | null> {
  try {
    const text = await invoke<unknown>('plugin:fs|read_text_file', { path })
    return typeof text === 'string' ? text : null
  } catch {
    return null
  }
}

async function write_and_check(path: string, contents: string, failure: string): Promise<void> {
  await invoke('plugin:fs|write_text_file', { path, contents })
  if ((await read_back(path)) !== contents) throw new Error(failure)
}

/**
 * Asks for a path and writes `content` there. Resolves with the path, or null when the user cancelled;
 * rejects with `failure` as the message when a read-back differs, and with a write's own error unchanged.
 */
export async function verified_save(options: SaveDialogOptions, content: string, failure: string): Promise<string | null> {
  const picked = await invoke<unknown>('plugin:dialog|save', { options })
  if (typeof picked !== 'string' || picked === '') return null
  await write_and_check(picked, next_probe(), failure)
  await write_and_check(picked, content, failure)
  return picked
}
