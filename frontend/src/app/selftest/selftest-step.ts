// One row of the gateway self-test as the native side reports it, and the text the copy button writes.

export interface SelftestStep {
  step: string
  ok: boolean
  http_status: number | null
  detail: string
}

export function selftest_heading(row: SelftestStep): string {
  return `${row.ok ? '✓' : '✗'} ${row.step}${row.http_status !== null ? ` · HTTP ${row.http_status}` : ''}`
}

export function selftest_copy_text(rows: readonly SelftestStep[]): string {
  return rows
    .map((row) => `${row.ok ? 'OK' : 'FAIL'} ${row.step}${row.http_status !== null ? ` [HTTP ${row.http_status}]` : ''}\n${row.detail}`)
    .join('\n\n')
}

/** Rows of an event payload; anything that is not a list reads as no rows. */
export function selftest_rows(payload: unknown): SelftestStep[] {
  if (!Array.isArray(payload)) return []
  return payload.map((row: Partial<SelftestStep> | null) => ({
    step: typeof row?.step === 'string' ? row.step : '',
    ok: row?.ok === true,
    http_status: typeof row?.http_status === 'number' ? row.http_status : null,
    detail: typeof row?.detail === 'string' ? row.detail : '',
  }))
}
