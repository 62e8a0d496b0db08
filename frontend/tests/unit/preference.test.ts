import { describe, expect, it } from 'vitest'
import type { UpdaterEvent, UpdateStatus } from '@/app/updates/app-update'
import { read_sso_token } from '@/app/views/preference/feedback-token'
import { error_reporting_on } from '@/app/views/preference/privacy-group'
import { download_progress, run_update_check, type UpdaterSeams } from '@/app/views/preference/update-check'

const started = (contentLength?: number | null): UpdaterEvent => ({ event: 'Started', data: { contentLength } })
const chunk = (chunkLength: number): UpdaterEvent => ({ event: 'Progress', data: { chunkLength } })
const finished: UpdaterEvent = { event: 'Finished' }

function statuses(events: UpdaterEvent[]): Array<UpdateStatus | null> {
  const step = download_progress()
  return events.map(step)
}

describe('download progress', () => {
  it.each([
    ['1,000 bytes in chunks of 333 (and the last one)', [started(1000), chunk(333), chunk(333), chunk(334), finished], [null, 33, 67, 100, 'installing']],
    ['no content length: no percentage until installed', [started(null), chunk(333), chunk(333), finished], [null, null, null, 'installing']],
    ['a content length of 0 counts as none', [started(0), chunk(10), finished], [null, null, 'installing']],
    ['an absent length field counts as none', [{ event: 'Started' }, chunk(10)], [null, null]],
    ['a chunk without a length adds nothing', [started(200), { event: 'Progress', data: {} }, chunk(100)], [null, 0, 50]],
    ['half a percent rounds up', [started(200), chunk(1)], [null, 1]],
  ] as const)('%s', (_name, events, expected) => {
    const got = statuses([...events]).map((s) => (s === null ? null : s.key === 'update.downloading' ? s.values?.pct : s.key.replace('update.', '')))
    expect(got).toEqual(expected)
  })
})

function seams(overrides: Partial<UpdaterSeams> & { events?: UpdaterEvent[] } = {}) {
  const log: string[] = []
  const given: UpdaterSeams = {
    recordCheck: () => log.push('record'),
    check: async () => ({ version: '0.8.0' }),
    downloadAndInstall: async (on) => {
      for (const e of overrides.events ?? [started(1000), chunk(333), chunk(333), chunk(334), finished]) on(e)
    },
    relaunch: async () => {
      log.push('relaunch')
    },
    ...overrides,
  }
  return { given, log }
}

async function run(s: UpdaterSeams): Promise<string[]> {
  const lines: string[] = []
  await run_update_check(s, (status) => lines.push(status.values ? `${status.key} ${JSON.stringify(status.values)}` : status.key))
  return lines
}

describe('the app update check', () => {
  it('records the check, then downloads, installs and restarts', async () => {
    const { given, log } = seams()
    expect(await run(given)).toEqual([
      'update.checking',
      'update.found {"version":"0.8.0"}',
      'update.downloading {"pct":33}',
      'update.downloading {"pct":67}',
      'update.downloading {"pct":100}',
      'update.installing',
    ])
    expect(log).toEqual(['record', 'relaunch'])
  })

  it('stops at up to date without downloading', async () => {
    const { given, log } = seams({ check: async () => null, downloadAndInstall: () => Promise.reject(new Error('must not download')) })
    expect(await run(given)).toEqual(['update.checking', 'update.upToDate'])
    expect(log).toEqual(['record'])
  })

  it.each([
    ['the check', { check: () => Promise.reject('network down') }, 'network down'],
    ['the download', { downloadAndInstall: () => Promise.reject('signature mismatch') }, 'signature mismatch'],
    ['the restart', { relaunch: () => Promise.reject(new Error('restart refused')) }, 'restart refused'],
    // The app root shows its own line for a missing platform package; here every failure reads the same.
    ['a missing platform package', { check: () => Promise.reject('platform linux-x86_64 not found') }, 'platform linux-x86_64 not found'],
  ] as const)('a failure of %s ends in update.failed with its text', async (_name, broken, text) => {
    const lines = await run(seams(broken).given)
    expect(lines.at(-1)).toBe(`update.failed ${JSON.stringify({ msg: text })}`)
  })
})

describe('the error-reporting flag', () => {
  it.each([
    ['1', true],
    ['0', false],
    ['true', false],
    ['', false],
    [null, false],
  ])('a stored %j reads as %s', (stored, on) => {
    if (stored !== null) window.localStorage.setItem('quarn_error_reporting', stored)
    expect(error_reporting_on()).toBe(on)
  })
})

describe('the feedback token', () => {
  it('takes ssoToken from the JSON text of the reply', () => {
    expect(read_sso_token('{"ssoToken":"sso-abc","expires_in":600}')).toBe('sso-abc')
  })

  it.each([
    ['an empty token', '{"ssoToken":""}'],
    ['a blank token', '{"ssoToken":"  "}'],
    ['no token', '{"token":"sso-abc"}'],
    ['a token that is not text', '{"ssoToken":42}'],
    ['null data', null],
    ['an object instead of a JSON text', { ssoToken: 'sso-abc' }],
    ['a text that is not JSON', 'sso-abc'],
    ['JSON null', 'null'],
  ])('reads %s as "feedback token missing"', (_name, data) => {
    expect(() => read_sso_token(data)).toThrow('feedback token missing')
  })
})
