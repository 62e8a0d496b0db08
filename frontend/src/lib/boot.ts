// The boot script's global (`__QUARN_BOOT__`); every call is skipped when the script is absent.

export function boot_report(stage: string, detail?: string | null): void {
  try {
    window.__QUARN_BOOT__?.report(stage, detail ?? null)
  } catch {
    // Reporting never breaks the page.
  }
}

export function boot_ready(kind: 'login' | 'workspace'): void {
  try {
    window.__QUARN_BOOT__?.ready(kind)
  } catch {
    // As above.
  }
}
