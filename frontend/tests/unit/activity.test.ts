import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import type { ActivityRow } from '@/app/dashboard/dashboard-data'
import { detail_rows, kind_label } from '@/app/views/activity/record'
import { report_lines, report_mailto } from '@/app/views/activity/report'
import { i18n } from '@/i18n'
import { support_mail_address } from '@/lib/settings'

const row = (kind: string, payload: Record<string, unknown>, extra: Partial<ActivityRow> = {}): ActivityRow => ({
  id: '7',
  kind,
  summary: 'summary',
  status: 'failed',
  when: '',
  detail: '',
  ts: '2026-03-01T08:00:00Z',
  payload,
  ...extra,
})

const llm_error = row(
  'llm.error',
  {
    model: 'gpt-5.5',
    reasoning_effort: 'high',
    conversation_id: 'conv-1',
    gateway_request_id_state: 'unavailable',
    provider: 'quarn',
    endpoint: 'https://gw.example/v1/responses',
    attempt_state: 'explicit_in_local_error',
    attempt: 2,
    failure_stage: 'stream',
    http_status: 'null',
    duration_ms: 1500,
    cwd: '/w',
  },
  { error: 'stream closed' },
)

const config_sync = row(
  'config.sync',
  {
    gateway_request_id_state: 'unavailable',
    gateway_request_id_reason: 'not_an_llm_transport_event',
    source: 'login',
  },
  { status: 'ok' },
)

const zh = (path: string) => i18n.t(path, { lng: 'zh' })

beforeEach(async () => {
  await i18n.changeLanguage('zh')
})

afterEach(async () => {
  await i18n.changeLanguage('zh')
})

describe('report lines', () => {
  it('describes an LLM failure, leaving out the null http status', () => {
    expect(report_lines(llm_error, '0.7.2035')).toEqual([
      '— 诊断信息（自动填充，请勿删除）—',
      '类型: llm.error',
      '状态: failed',
      '时间: 2026-03-01T08:00:00Z',
      '会话 ID: conv-1',
      '本地关联 ID: conv-1',
      `请求 ID: ${zh('activity.detail.requestIdUnavailable')}`,
      '模型: gpt-5.5',
      '推理强度: high',
      '重试次数: 2',
      'Provider: quarn',
      '端点: https://gw.example/v1/responses',
      '失败阶段: stream',
      '耗时（毫秒）: 1500',
      '错误: stream closed',
      '客户端版本: quarn v0.7.2035',
    ])
  })

  it('gives a config sync the request-id hint and its reason, but no attempt line', () => {
    const lines = report_lines(config_sync, '')
    expect(lines).toContain(`请求 ID: ${zh('activity.detail.requestIdUnavailable')}`)
    expect(lines).toContain('请求 ID 状态: not_an_llm_transport_event')
    expect(lines.some((l) => l.startsWith('重试次数'))).toBe(false)
    expect(lines.at(-1)).toBe('客户端版本: quarn v?')
  })

  it.each([
    ['no id, no state', {}, '请求 ID: -'],
    ['a state other than unavailable', { gateway_request_id_state: 'pending' }, '请求 ID: -'],
    ['an id wins over the state', { gateway_request_id: 'req-9', gateway_request_id_state: 'unavailable' }, '请求 ID: req-9'],
  ])('request id: %s', (_, payload, text) => {
    expect(report_lines(row('llm.message', payload), '1')).toContain(text)
  })

  it.each([
    ['explicit attempt 2', { attempt_state: 'explicit_in_local_error', attempt: 2 }, '2'],
    ['explicit attempt "3"', { attempt_state: 'explicit_in_local_error', attempt: '3' }, '3'],
    ['explicit attempt null', { attempt_state: 'explicit_in_local_error', attempt: null }, 'unavailable'],
    ['explicit attempt "null"', { attempt_state: 'explicit_in_local_error', attempt: 'null' }, 'unavailable'],
    ['attempt without the state', { attempt: 2 }, 'unavailable'],
  ])('attempt: %s', (_, payload, expected) => {
    const value = expected === 'unavailable' ? zh('activity.detail.attemptUnavailable') : expected
    expect(report_lines(row('llm.error', payload), '1')).toContain(`重试次数: ${value}`)
    expect(detail_rows(row('llm.error', payload)).find((r) => r.field === 'fieldAttempt')?.value).toBe(value)
  })

  it('falls back from the conversation id to the session id, then to the unavailable text', () => {
    expect(report_lines(row('llm.message', { session_id: 's-2' }), '1')).toEqual(
      expect.arrayContaining(['会话 ID: s-2', '本地关联 ID: s-2']),
    )
    const none = zh('activity.detail.metadataUnavailable')
    expect(report_lines(row('model.test', {}), '1')).toEqual(expect.arrayContaining([`会话 ID: ${none}`, `本地关联 ID: ${none}`]))
    expect(report_lines(row('llm.message', { correlation_id: 'c-1', session_id: 's-2' }), '1')).toContain('本地关联 ID: c-1')
  })

  it('uses the UI language for labels and headers', async () => {
    await i18n.changeLanguage('en')
    const lines = report_lines(config_sync, '')
    expect(lines[0]).toBe('— Diagnostics (auto-filled, please keep) —')
    expect(lines).toContain('Request ID status: not_an_llm_transport_event')
    expect(lines.at(-1)).toBe('Client version: quarn v?')
  })
})

describe('detail rows', () => {
  const fields = (r: ActivityRow) => detail_rows(r).map((d) => d.field)

  it('shows every stated field of an LLM record, the null http status included', () => {
    const rows = detail_rows(llm_error)
    expect(rows.map((d) => d.field)).toEqual([
      'fieldTime',
      'fieldModel',
      'fieldEffort',
      'fieldConversation',
      'fieldCorrelation',
      'fieldRequestId',
      'fieldProvider',
      'fieldEndpoint',
      'fieldAttempt',
      'fieldFailureStage',
      'fieldHttpStatus',
      'fieldDuration',
      'fieldCwd',
      'fieldError',
    ])
    expect(rows.find((d) => d.field === 'fieldHttpStatus')?.value).toBe('null')
    expect(rows.find((d) => d.field === 'fieldRequestId')?.value).toBe(zh('activity.detail.requestIdUnavailable'))
    expect(rows.find((d) => d.field === 'fieldError')).toEqual({ field: 'fieldError', value: 'stream closed', destructive: true })
  })

  it('gives other kinds no request-id or transport rows', () => {
    expect(fields(config_sync)).toEqual(['fieldTime', 'fieldConversation', 'fieldSource'])
  })

  it('hides the request-id row of an LLM record with neither id nor state', () => {
    expect(fields(row('llm.message', { conversation_id: 'c' }))).not.toContain('fieldRequestId')
  })

  it.each([
    [{ model: { name: 'x' } }, false],
    [{ model: ['x'] }, false],
    [{ model: null }, false],
    [{ model: true }, true],
    [{ model: 0 }, true],
  ])('reads payload %j as text only when it is a text, number or boolean', (payload, shown) => {
    expect(fields(row('model.test', payload)).includes('fieldModel')).toBe(shown)
  })
})

describe('report mail link', () => {
  function decode(link: string) {
    const match = /^mailto:([^?]*)\?subject=([^&]*)&body=(.*)$/.exec(link)
    if (!match) throw new Error(`not a report link: ${link}`)
    return { to: match[1], subject: decodeURIComponent(match[2]), body: decodeURIComponent(match[3]) }
  }

  it('decodes back to the subject and the record lines with the reproduction header', () => {
    const mail = decode(report_mailto(llm_error, '0.7.2035'))
    expect(mail.to).toBe(support_mail_address)
    expect(mail.subject).toBe('[quarn 问题上报] LLM 失败 · failed')
    expect(mail.body).toBe([...report_lines(llm_error, '0.7.2035'), '', '— 请描述复现步骤 / 期望行为 —', ''].join('\n'))
  })

  it('names a kind without a label by its raw kind', () => {
    const auth = row('auth.session', { note: 'a&b=c #d' }, { status: 'ok' })
    expect(kind_label('auth.session')).toBe('auth.session')
    expect(decode(report_mailto(auth, '1')).subject).toBe('[quarn 问题上报] auth.session · ok')
  })

  it('encodes characters that would end the subject or body early', () => {
    const tricky = row('llm.error', { model: 'a&body=x?y#z' }, { error: '100% & more' })
    const link = report_mailto(tricky, '1')
    expect(link.split('&').length).toBe(2)
    expect(link).not.toContain('#')
    expect(decode(link).body).toContain('错误: 100% & more')
  })
})
