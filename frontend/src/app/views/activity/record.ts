// Reading one activity record for its detail page and its problem report.
import type { ActivityRow } from '@/app/dashboard/dashboard-data'
import { translate } from '@/i18n'

const kind_keys: Readonly<Record<string, string>> = {
  'llm.message': 'activity.kind.llmMessage',
  'llm.error': 'activity.kind.llmError',
  'client.error': 'activity.kind.clientError',
  'model.test': 'activity.kind.modelTest',
  'config.sync': 'activity.kind.configSync',
  'plugin.enable': 'activity.kind.pluginEnable',
  'skill.download': 'activity.kind.skillDownload',
}

/** The localized label of a kind; a kind without one is shown as it is. */
export function kind_label(kind: string): string {
  const key = kind_keys[kind]
  return key === undefined ? kind : translate(key)
}

export function is_llm_kind(kind: string): boolean {
  return kind === 'llm.message' || kind === 'llm.error'
}

/** A payload value as display text: texts as they are, numbers and booleans in their text form, else empty. */
export function payload_text(payload: Record<string, unknown>, key: string): string {
  const value = payload[key]
  if (typeof value === 'string') return value
  if (typeof value === 'number' || typeof value === 'boolean') return String(value)
  return ''
}

export function conversation_value(row: ActivityRow): string {
  return (
    payload_text(row.payload, 'conversation_id') ||
    payload_text(row.payload, 'session_id') ||
    translate('activity.detail.metadataUnavailable')
  )
}

export function correlation_value(row: ActivityRow): string {
  return payload_text(row.payload, 'correlation_id') || conversation_value(row)
}

/** The gateway's request id, else the hint when the record says none was emitted, else empty. */
export function request_id_value(row: ActivityRow): string {
  const id = payload_text(row.payload, 'gateway_request_id')
  if (id !== '') return id
  return payload_text(row.payload, 'gateway_request_id_state') === 'unavailable'
    ? translate('activity.detail.requestIdUnavailable')
    : ''
}

/** The retry attempt, only when the local error stated it. */
export function attempt_value(row: ActivityRow): string {
  const attempt = payload_text(row.payload, 'attempt')
  const explicit = payload_text(row.payload, 'attempt_state') === 'explicit_in_local_error'
  return explicit && attempt !== '' && attempt !== 'null' ? attempt : translate('activity.detail.attemptUnavailable')
}

/** The transport fields, in the order both the detail page and the report list them. */
export const transport_fields: ReadonlyArray<readonly [field: string, key: string]> = [
  ['fieldProvider', 'provider'],
  ['fieldEndpoint', 'endpoint'],
  ['fieldAttempt', ''],
  ['fieldFailureStage', 'failure_stage'],
  ['fieldFailureReason', 'failure_reason'],
  ['fieldHttpStatus', 'http_status'],
  ['fieldStartedAt', 'started_at'],
  ['fieldCompletedAt', 'completed_at'],
  ['fieldDuration', 'duration_ms'],
  ['fieldDiagnosticOrigin', 'diagnostic_origin'],
  ['fieldConfigSource', 'config_source'],
]

export interface DetailRow {
  field: string
  value: string
  destructive?: boolean
}

/** The detail page's rows; a row without a value is left out. */
export function detail_rows(row: ActivityRow): DetailRow[] {
  const p = row.payload
  const rows: DetailRow[] = [
    { field: 'fieldTime', value: row.ts },
    { field: 'fieldModel', value: payload_text(p, 'model') },
    { field: 'fieldEffort', value: payload_text(p, 'reasoning_effort') },
    { field: 'fieldConversation', value: conversation_value(row) },
  ]
  if (is_llm_kind(row.kind)) {
    rows.push({ field: 'fieldCorrelation', value: correlation_value(row) })
    rows.push({ field: 'fieldRequestId', value: request_id_value(row) })
    for (const [field, key] of transport_fields) {
      rows.push({ field, value: key === '' ? attempt_value(row) : payload_text(p, key) })
    }
  }
  rows.push({ field: 'fieldCwd', value: payload_text(p, 'cwd') })
  rows.push({ field: 'fieldSource', value: payload_text(p, 'source') })
  rows.push({ field: 'fieldError', value: row.error ?? '', destructive: true })
  return rows.filter((r) => r.value !== '')
}
