// Build settings of the page, read from the one settings file the native build also reads, so both sides
// name the same admin server.
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'

const settingsFile = fileURLToPath(new URL('../config/build-settings.json', import.meta.url))

export interface PageSettings {
  admin_base_url: string
  download_page_url: string
}

function text_setting(settings: Record<string, unknown>, key: string): string {
  const value = settings[key]
  if (typeof value !== 'string' || value.trim() === '') {
    throw new Error(`build settings: ${key} must be a non-empty text`)
  }
  return value.trim()
}

function https_origin(key: string, value: string): string {
  const url = new URL(value)
  if (url.protocol !== 'https:') throw new Error(`build settings: ${key} must be an https origin`)
  return url.origin
}

export function read_page_settings(): PageSettings {
  const settings = JSON.parse(readFileSync(settingsFile, 'utf8')) as Record<string, unknown>
  return {
    admin_base_url: https_origin('admin_origin', text_setting(settings, 'admin_origin')),
    download_page_url: text_setting(settings, 'download_page_url'),
  }
}

export function settings_defines(settings: PageSettings): Record<string, string> {
  return {
    __QUARN_ADMIN_BASE_URL__: JSON.stringify(settings.admin_base_url),
    __QUARN_DOWNLOAD_PAGE_URL__: JSON.stringify(settings.download_page_url),
  }
}
