// Build-time settings of the page (config/build-settings.json, read by vite.config.ts).

declare const __QUARN_ADMIN_BASE_URL__: string
declare const __QUARN_DOWNLOAD_PAGE_URL__: string
declare const __QUARN_SUPPORT_MAIL_ADDRESS__: string
declare const __QUARN_BYOK_HOSTS__: { openai: string; deepseek: string; glm: string; zai: string }
declare const __QUARN_BYOK_ZAI_LABEL__: string
declare const __QUARN_CHANGELOG_URL__: string
declare const __QUARN_CODEX_INSTALL_PAGE_URL__: string

/** As build-settings.ts reads them: the widget script's https address, the service's https origin, the script's SRI value. */
export interface FeedbackSettings {
  script_url: string
  service_url: string
  integrity: string
}

declare const __QUARN_FEEDBACK__: FeedbackSettings | null

/** The https origin of the organisation's admin server, without a trailing "/"; the page's only copy. */
export const admin_base_url: string = __QUARN_ADMIN_BASE_URL__.replace(/\/+$/, '')

/** The host part of `admin_base_url`, as texts name the web console. */
export const admin_console_host: string = new URL(admin_base_url).host

/** The app's download page, named by texts that ask for a manual update. */
export const download_page_url: string = __QUARN_DOWNLOAD_PAGE_URL__

/** The address that receives problem reports. */
export const support_mail_address: string = __QUARN_SUPPORT_MAIL_ADDRESS__
/** The hosts of the bring-your-own-key providers; the same ones the native side writes for them. */
export const byok_hosts: Readonly<{ openai: string; deepseek: string; glm: string; zai: string }> = Object.freeze({ ...__QUARN_BYOK_HOSTS__ })

/** The display name of the GLM provider's international service. */
export const byok_zai_label: string = __QUARN_BYOK_ZAI_LABEL__

/** The changelog document on the download server (What's new). */
export const changelog_url: string = __QUARN_CHANGELOG_URL__

/** OpenAI's official install page of the Codex desktop app, for when its installer cannot be downloaded. */
export const codex_install_page_url: string = __QUARN_CODEX_INSTALL_PAGE_URL__

/** The hosted feedback widget, or null when this build has none (no feedback is offered then). */
export const feedback_settings: FeedbackSettings | null = __QUARN_FEEDBACK__
