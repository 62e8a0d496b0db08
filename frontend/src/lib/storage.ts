// The page's browser storage: key names and guarded access (a storage error reads as no value and a
// failed write is skipped).

export const storage_keys = {
  language: 'quarn_lang',
  theme: 'quarn_theme',
  error_reporting: 'quarn_error_reporting',
  models_catalog: 'quarn.models.catalog',
  update_last_checked: 'quarn.updateLastChecked',
  relocate_dismissed: 'quarn_relocate_dismissed',
} as const

export const session_keys = {
  restart_codex_dismissed: 'quarn.restartCodexDismissed',
} as const

type Area = 'local' | 'session'

function area(which: Area): Storage {
  return which === 'local' ? window.localStorage : window.sessionStorage
}

export function read_stored(key: string, which: Area = 'local'): string | null {
  try {
    return area(which).getItem(key)
  } catch {
    return null
  }
}

export function write_stored(key: string, value: string, which: Area = 'local'): void {
  try {
    area(which).setItem(key, value)
  } catch {
    // Storage full or refused: the running page keeps its state anyway.
  }
}

export function remove_stored(key: string, which: Area = 'local'): void {
  try {
    area(which).removeItem(key)
  } catch {
    // As for writes.
  }
}
