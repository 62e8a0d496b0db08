// The text of a problem report about one activity record, and its prepared e-mail.
import type { ActivityRow } from '@/app/dashboard/dashboard-data'
import { translate } from '@/i18n'
import { support_mail_address } from '@/lib/settings'
import {
  attempt_value,
  conversation_value,
  is_llm_kind,
  kind_label,
  payload_text,
  request_id_value,
  transport_fields,
} from './record'

const line = (field: string, value: string) => `${translate(`activity.detail.${field}`)}: ${value}`

const stated = (value: string) => value !== '' && value !== 'null'

export function report_lines(row: ActivityRow, app_version: string): string[] {
  const p = row.payload
  const lines = [
    translate('activity.detail.emailDiagHeader'),
    line('fieldType', row.kind),
    line('fieldStatus', row.status),
    line('fieldTime', row.ts),
  ]
  const conversation = conversation_value(row)
  lines.push(line('fieldConversation', conversation))
  lines.push(line('fieldCorrelation', payload_text(p, 'correlation_id') || conversation))
  lines.push(line('fieldRequestId', request_id_value(row) || '-'))
  const reason = payload_text(p, 'gateway_request_id_reason')
  if (reason !== '') lines.push(line('fieldRequestIdReason', reason))
  const model = payload_text(p, 'model')
  if (model !== '') lines.push(line('fieldModel', model))
  const effort = payload_text(p, 'reasoning_effort')
  if (effort !== '') lines.push(line('fieldEffort', effort))
  if (is_llm_kind(row.kind)) lines.push(line('fieldAttempt', attempt_value(row)))
  for (const [field, key] of transport_fields) {
    if (key === '') continue
    const value = payload_text(p, key)
    if (stated(value)) lines.push(line(field, value))
  }
  if (row.error !== undefined) lines.push(line('fieldError', row.error))
  lines.push(line('fieldClientVersion', `quarn v${app_version !== '' ? app_version : '?'}`))
  return lines
}

/** The mail carries the record's lines only; the bundle travels by the copied text alone. */
export function report_mailto(row: ActivityRow, app_version: string): string {
  const subject = translate('activity.detail.emailSubject', { kind: kind_label(row.kind), status: row.status })
  const body = [...report_lines(row, app_version), '', translate('activity.detail.emailReproHeader'), ''].join('\n')
  return `mailto:${support_mail_address}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`
}
