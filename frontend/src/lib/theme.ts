// The user's colour choice: stored in local storage and applied as a class on the root element, which the
// style sheet paints light or dark; without a class the system's colour-scheme preference decides.
import { read_stored, storage_keys, write_stored } from '@/lib/storage'

export type Theme = 'light' | 'dark' | 'system'

const themes: readonly Theme[] = ['light', 'dark', 'system']

/** The stored choice; anything else (no value, another spelling, an unreadable store) reads as "system". */
export function read_theme(): Theme {
  const stored = read_stored(storage_keys.theme)
  return themes.find((theme) => theme === stored) ?? 'system'
}

export function apply_theme(theme: Theme, root: HTMLElement = document.documentElement): void {
  root.classList.remove('light', 'dark')
  if (theme !== 'system') root.classList.add(theme)
}

/** Stores the choice (a refused write is ignored) and applies it at once. */
export function set_theme(theme: Theme): void {
  write_stored(storage_keys.theme, theme)
  apply_theme(theme)
}
