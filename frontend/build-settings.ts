// Build settings of the page, read from the one settings file the native build also reads, so both sides
// name the same admin server.
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { is_loopback_host } from './src/lib/loopback'

const defaultSettingsFile = fileURLToPath(new URL('../config/build-settings.json', import.meta.url))

/** The settings file: the shared one, or the one a build names in QUARN_BUILD_SETTINGS (a test build's). */
export function settings_file(env: Record<string, string | undefined> = process.env): string {
  const named = env.QUARN_BUILD_SETTINGS
  return named !== undefined && named !== '' ? named : defaultSettingsFile
}

/** The hosts of the four bring-your-own-key providers, as the native side writes them into Codex's config. */
export interface ByokHosts {
  openai: string
  deepseek: string
  glm: string
  zai: string
}

/** The hosted feedback widget; all three are set together, or none (then the page offers no feedback). */
export interface FeedbackSettings {
  /** https address of the widget's script. */
  script_url: string
  /** https origin of the service instance. */
  service_url: string
  /** Subresource-integrity value of the script ("sha384-<Base64>"). */
  integrity: string
}

export interface PageSettings {
  admin_base_url: string
  download_page_url: string
  support_mail_address: string
  byok_hosts: ByokHosts
  /** The display name of the GLM provider's international service. */
  byok_zai_label: string
  changelog_url: string
  codex_install_page_url: string
  feedback: FeedbackSettings | null
  /** A test build's page logs its view timings to the console; the shipped page never does. */
  view_timings: boolean
}

function text_setting(settings: Record<string, unknown>, key: string): string {
  const value = settings[key]
  if (typeof value !== 'string' || value.trim() === '') {
    throw new Error(`build settings: ${key} must be a non-empty text`)
  }
  return value.trim()
}

/** A yes/no setting: absent is no, anything but true or false is a mistake. */
export function flag_setting(settings: Record<string, unknown>, key: string): boolean {
  const value = settings[key]
  if (value === undefined) return false
  if (typeof value !== 'boolean') throw new Error(`build settings: ${key} must be true or false`)
  return value
}

/** An https origin, or a plain http one on loopback; tokens travel to no other. */
export function admin_origin(key: string, value: string): string {
  let url: URL
  try {
    url = new URL(value)
  } catch {
    throw new Error(`build settings: ${key} must be an https origin (or http on loopback)`)
  }
  const secure = url.protocol === 'https:' || (url.protocol === 'http:' && is_loopback_host(url.hostname))
  if (!secure || url.username !== '' || url.password !== '') {
    throw new Error(`build settings: ${key} must be an https origin (or http on loopback)`)
  }
  return url.origin
}

/** One plain address: it goes into a mail link unencoded, so nothing that would start a query or a second recipient. */
export function mail_address(key: string, value: string): string {
  if (!/^[^\s@?&#,;:/%]+@[^\s@?&#,;:/%]+$/.test(value)) throw new Error(`build settings: ${key} must be one e-mail address`)
  return value
}

/** A bare host name (with an optional port): the native side puts "https://" before it and a path after it. */
export function host_setting(settings: Record<string, unknown>, key: string): string {
  const value = text_setting(settings, key)
  if (!/^[A-Za-z0-9.-]+(:\d{1,5})?$/.test(value)) throw new Error(`build settings: ${key} must be a bare host name`)
  return value
}

/** The changelog lives on the download server, the one origin besides the admin server the page may fetch. */
export function changelog_address(settings: Record<string, unknown>): string {
  const download = admin_origin('download_origin', text_setting(settings, 'download_origin'))
  const value = text_setting(settings, 'changelog_url')
  let url: URL | null = null
  try {
    url = new URL(value)
  } catch {
    // reported below
  }
  if (url === null || url.origin !== download || url.username !== '' || url.password !== '') {
    throw new Error(`build settings: changelog_url must be an address on download_origin (${download})`)
  }
  return url.href
}

function https_url(key: string, value: string): URL {
  let url: URL | null = null
  try {
    url = new URL(value)
  } catch {
    // reported below
  }
  if (url === null || url.protocol !== 'https:' || url.username !== '' || url.password !== '') {
    throw new Error(`build settings: ${key} must be an https address`)
  }
  return url
}

const feedback_keys = ['feedback_widget_script_url', 'feedback_service_url', 'feedback_widget_integrity'] as const

/** The three feedback settings, or null when none is given; some but not all of them is a mistake. */
export function feedback_settings(settings: Record<string, unknown>): FeedbackSettings | null {
  const given = feedback_keys.filter((key) => settings[key] !== undefined)
  if (given.length === 0) return null
  if (given.length !== feedback_keys.length) {
    throw new Error(`build settings: ${feedback_keys.join(', ')} are set together or not at all`)
  }
  const script_url = https_url('feedback_widget_script_url', text_setting(settings, 'feedback_widget_script_url')).href
  const service_url = https_url('feedback_service_url', text_setting(settings, 'feedback_service_url')).origin
  const integrity = text_setting(settings, 'feedback_widget_integrity')
  if (!/^sha(256|384|512)-[A-Za-z0-9+/]+={0,2}$/.test(integrity)) {
    throw new Error('build settings: feedback_widget_integrity must be a hash algorithm and a Base64 digest, as "sha384-…"')
  }
  return { script_url, service_url, integrity }
}

export function read_page_settings(file: string = settings_file()): PageSettings {
  const settings = JSON.parse(readFileSync(file, 'utf8')) as Record<string, unknown>
  return {
    admin_base_url: admin_origin('admin_origin', text_setting(settings, 'admin_origin')),
    download_page_url: text_setting(settings, 'download_page_url'),
    support_mail_address: mail_address('support_mail_address', text_setting(settings, 'support_mail_address')),
    byok_hosts: {
      openai: host_setting(settings, 'byok_openai_host'),
      deepseek: host_setting(settings, 'byok_deepseek_host'),
      glm: host_setting(settings, 'byok_glm_host'),
      zai: host_setting(settings, 'byok_zai_host'),
    },
    byok_zai_label: text_setting(settings, 'byok_zai_label'),
    changelog_url: changelog_address(settings),
    codex_install_page_url: https_url('codex_install_page_url', text_setting(settings, 'codex_install_page_url')).href,
    feedback: feedback_settings(settings),
    view_timings: flag_setting(settings, 'log_view_timings'),
  }
}

/**
 * The page's Content-Security-Policy: its own files only, no inline or evaluated script, fetches to the
 * admin server and the changelog's origin. Inline styles stay allowed: the start panel is styled inline
 * and the dialogs' scroll lock writes a style element.
 */
export function content_security_policy(settings: PageSettings): string {
  const connect = [...new Set(["'self'", new URL(settings.admin_base_url).origin, new URL(settings.changelog_url).origin])]
  return [
    "default-src 'self'",
    "script-src 'self'",
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data:",
    "font-src 'self' data:",
    `connect-src ${connect.join(' ')}`,
    "frame-src 'self'",
    "object-src 'none'",
    // The page never sets a base address nor posts a form anywhere; an injected one may not either.
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ')
}

/** Where the built page carries its policy, for the native host to send with every asset. */
export const POLICY_FILE = 'content-security-policy.txt'

export function settings_defines(settings: PageSettings): Record<string, string> {
  return {
    __QUARN_ADMIN_BASE_URL__: JSON.stringify(settings.admin_base_url),
    __QUARN_DOWNLOAD_PAGE_URL__: JSON.stringify(settings.download_page_url),
    __QUARN_SUPPORT_MAIL_ADDRESS__: JSON.stringify(settings.support_mail_address),
    __QUARN_BYOK_HOSTS__: JSON.stringify(settings.byok_hosts),
    __QUARN_BYOK_ZAI_LABEL__: JSON.stringify(settings.byok_zai_label),
    __QUARN_CHANGELOG_URL__: JSON.stringify(settings.changelog_url),
    __QUARN_CODEX_INSTALL_PAGE_URL__: JSON.stringify(settings.codex_install_page_url),
    __QUARN_FEEDBACK__: JSON.stringify(settings.feedback),
    __QUARN_VIEW_TIMINGS__: JSON.stringify(settings.view_timings),
  }
}
