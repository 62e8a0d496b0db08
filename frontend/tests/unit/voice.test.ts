import { describe, expect, it } from 'vitest'
import { voice_call_id, voice_sidecar_origin } from '@/app/views/voice/sidecar-address'
import { is_transcript_event, next_transcript, parse_event, voice_transcript_text } from '@/app/views/voice/transcript'

const LOCAL_ONLY = '语音 sidecar 只允许本机 HTTP 地址'

describe('voice_sidecar_origin', () => {
  it.each([
    ['http://127.0.0.1:41234', 'http://127.0.0.1:41234'],
    ['http://127.0.0.1:41234/', 'http://127.0.0.1:41234'],
    ['http://LocalHost:9/', 'http://localhost:9'],
    ['http://[::1]:8080/', 'http://[::1]:8080'],
    ['http://127.0.0.1:41234/base/', 'http://127.0.0.1:41234/base'],
  ])('accepts %s as %s', (given, origin) => {
    expect(voice_sidecar_origin(given)).toBe(origin)
  })

  it.each([
    ['not a url', '语音 sidecar 地址无效'],
    ['', '语音 sidecar 地址无效'],
    ['https://127.0.0.1:41234', LOCAL_ONLY],
    ['http://192.168.1.20:41234', LOCAL_ONLY],
    ['http://127.0.0.2:41234', LOCAL_ONLY],
    ['http://localhost.example.com', LOCAL_ONLY],
    ['http://user@127.0.0.1:41234', LOCAL_ONLY],
    ['http://user:pw@127.0.0.1:41234', LOCAL_ONLY],
    ['http://127.0.0.1:41234/?x=1', LOCAL_ONLY],
    ['http://127.0.0.1:41234/#frag', LOCAL_ONLY],
    ['ws://127.0.0.1:41234', LOCAL_ONLY],
  ])('refuses %j', (given, message) => {
    expect(() => voice_sidecar_origin(given)).toThrow(message)
  })
})

describe('voice_call_id', () => {
  const id160 = 'a'.repeat(160)
  it.each([
    ['/v1/realtime/calls/rtc_1', 'rtc_1'],
    ['http://127.0.0.1:41234/v1/realtime/calls/rtc-AZ_09', 'rtc-AZ_09'],
    ['/v1/realtime/calls/rtc_1/', 'rtc_1'],
    ['/v1/realtime/calls/rtc_1?call_id=rtc_1', 'rtc_1'],
    ['/somewhere?call_id=rtc_2', 'rtc_2'],
    [`/v1/realtime/calls/${id160}`, id160],
  ])('%s gives %s', (location, id) => {
    expect(voice_call_id(location)).toBe(id)
  })

  it.each([
    ['', '语音网关没有返回 call id'],
    ['http://[bad', '语音网关返回了无效的 call 地址'],
    ['/v1/realtime/calls/rtc_1?call_id=rtc_2', '语音网关返回了冲突的 call id'],
    ['/v1/realtime/calls/rtc_1?call_id=rtc_1&x=1', '语音网关返回了无效的 call 地址'],
    ['/v1/realtime/calls/rtc_1?other=1', '语音网关返回了无效的 call 地址'],
    ['/calls?call_id=a&call_id=b', '语音网关返回了无效的 call 地址'],
    [`/v1/realtime/calls/${'a'.repeat(161)}`, '语音网关返回了无效的 call id'],
    ['/v1/realtime/calls/rtc.1', '语音网关返回了无效的 call id'],
    ['/v1/realtime/calls', '语音网关返回了无效的 call id'],
    ['/v1/realtime/calls/rtc_1/extra', '语音网关返回了无效的 call id'],
    ['/v2/realtime/calls/rtc_1', '语音网关返回了无效的 call id'],
    ['/somewhere?call_id=', '语音网关返回了无效的 call id'],
  ])('%j fails with %s', (location, message) => {
    expect(() => voice_call_id(location)).toThrow(message)
  })
})

describe('transcript', () => {
  it.each([
    [{ type: 'output_transcript.delta', text: 'a', delta: 'b' }, 'a'],
    [{ type: 'output_transcript.delta', text: '', delta: 'b', transcript: 'c' }, 'b'],
    [{ type: 'turn.delta', transcript: 'c' }, 'c'],
    [{ type: 'turn.delta', text: 7, delta: null, transcript: 'c' }, 'c'],
    [{ type: 'turn.delta', text: '' }, null],
  ])('voice_transcript_text(%j) is %j', (event, text) => {
    expect(voice_transcript_text(event)).toBe(text)
  })

  it.each([
    ['output_transcript.added', true],
    ['output_transcript.delta', true],
    ['output_transcript', true],
    ['turn.delta', true],
    ['turn.done', false],
    ['session.created', false],
    [undefined, false],
    [3, false],
  ])('type %j belongs in the transcript: %s', (type, yes) => {
    expect(is_transcript_event(type)).toBe(yes)
  })

  it('appends every other transcript event and lets "output_transcript.added" replace the whole text', () => {
    const events = [
      { type: 'output_transcript.delta', delta: '你好' },
      { type: 'turn.delta', text: '，世界' },
      { type: 'output_transcript.added', text: 'Hello' },
      { type: 'output_transcript.delta', delta: '\nagain' },
    ]
    const seen = events.reduce<string[]>((shown, event) => {
      shown.push(next_transcript(shown.at(-1) ?? '', voice_transcript_text(event) ?? '', event))
      return shown
    }, [])
    expect(seen).toEqual(['你好', '你好，世界', 'Hello', 'Hello\nagain'])
  })

  it.each([
    ['{"type":"x"}', { type: 'x' }],
    ['[1,2]', null],
    ['"text"', null],
    ['null', null],
    ['42', null],
    ['not json', null],
    [new ArrayBuffer(2), null],
  ])('a channel message %j is the event %j', (data, event) => {
    expect(parse_event(data)).toEqual(event)
  })
})
