// Language choice and lookups. Both dictionaries are bundled and i18next starts synchronously, so the first
// render already shows the right language; Chinese is the default and the fallback.
import i18next, { type i18n as I18n } from 'i18next'
import { initReactI18next } from 'react-i18next'
import { admin_console_host, download_page_url } from '@/lib/settings'
import { read_stored, remove_stored, storage_keys, write_stored } from '@/lib/storage'
import en from '@/locales/en.json'
import zh from '@/locales/zh.json'

export type Language = 'zh' | 'en'
export type LanguagePreference = Language | 'system'

export const dictionaries = { zh, en } as const

function is_language(value: unknown): value is Language {
  return value === 'zh' || value === 'en'
}

function system_language(): Language {
  const tag = typeof navigator === 'undefined' ? '' : (navigator.language ?? '')
  const lower = tag.toLowerCase()
  if (lower === '') return 'zh'
  return lower.startsWith('zh') ? 'zh' : 'en'
}

/** The stored choice when it is "zh" or "en", else the system language. */
export function pick_language(): Language {
  const stored = read_stored(storage_keys.language)
  return is_language(stored) ? stored : system_language()
}

export function read_language_preference(): LanguagePreference {
  const stored = read_stored(storage_keys.language)
  return is_language(stored) ? stored : 'system'
}

export const i18n: I18n = i18next.createInstance()

i18n.use(initReactI18next).init({
  resources: { zh: { translation: zh }, en: { translation: en } },
  lng: pick_language(),
  fallbackLng: 'zh',
  supportedLngs: ['zh', 'en'],
  initAsync: false,
  showSupportNotice: false,
  // Placeholders are filled as plain text; React escapes what it renders.
  interpolation: {
    escapeValue: false,
    // Addresses that some texts name; they come from the build settings, not from the caller.
    defaultVariables: { consoleHost: admin_console_host, downloadPage: download_page_url },
  },
  react: { useSuspense: false },
})

export function current_language(): Language {
  return is_language(i18n.language) ? i18n.language : 'zh'
}

/** Stores the choice (a storage failure is ignored) and switches at once. */
export function set_language(language: Language): void {
  write_stored(storage_keys.language, language)
  void i18n.changeLanguage(language)
}

export function set_language_preference(preference: LanguagePreference): void {
  if (preference === 'system') {
    remove_stored(storage_keys.language)
    void i18n.changeLanguage(pick_language())
    return
  }
  set_language(preference)
}

/** The text of `key` in the current language with each {{name}} filled from `values`. */
export function translate(key: string, values?: Record<string, string | number>): string {
  return i18n.t(key, values ?? {}) as string
}

/**
 * A text to show later: its key and values, looked up when rendered so that a language switch on the same
 * screen changes it too.
 */
export interface Message {
  key: string
  /** A value that is itself a message is looked up in the same language. */
  values?: Record<string, string | number | Message>
}

export function message(key: string, values?: Message['values']): Message {
  return values === undefined ? { key } : { key, values }
}

export function translate_message(m: Message): string {
  if (m.values === undefined) return translate(m.key)
  const values: Record<string, string | number> = {}
  for (const [name, value] of Object.entries(m.values)) values[name] = typeof value === 'object' ? translate_message(value) : value
  return translate(m.key, values)
}
