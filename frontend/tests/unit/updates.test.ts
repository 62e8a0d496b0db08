import { describe, expect, it } from 'vitest'
import { type AppUpdateSeams, check_app_update, type UpdaterEvent, type UpdateStatus } from '@/app/updates/app-update'
import { format_entry_date, highlight_key, read_changelog } from '@/app/updates/changelog'
import { compare_versions } from '@/app/updates/compare-versions'
import { age_text, last_check_stamp, last_check_text, read_last_update_check, record_update_check } from '@/app/updates/last-check'
import { is_no_platform_error } from '@/app/updates/updater-error'
import { i18n } from '@/i18n'
import { on_dom_event } from '@/lib/dom-events'

describe('compare_versions', () => {
  it.each([
    ['v1.2', '1.2.0', 0],
    ['V1.2.0', 'v1.2', 0],
    ['  1.2.0  ', '1.2.0', 0],
    ['1.2.0', '1.2.0-beta', 1],
    ['1.2.0-beta.2', '1.2.0-beta.1', 1],
    ['1.2.0-rc', '1.2.0-2', 1],
    ['1.2.0-beta', '1.2.0-alpha', 1],
    ['1.2.0+build5', '1.2.0', 0],
    ['1.2.0-beta-2', '1.2.0-beta', 0],
    ['1.2.0-beta.1', '1.2.0-beta', 1],
    ['1.10.0', '1.9.9', 1],
    ['1.2.0-beta.10', '1.2.0-beta.9', 1],
    ['1.2x.3', '1.2.3', 0],
    ['x.1', '0.1', 0],
    ['0.7.2035', '0.7.2036', -1],
    ['2', '1.99.99', 1],
  ])('%s against %s is %i', (a, b, expected) => {
    expect(compare_versions(a, b)).toBe(expected)
    expect(compare_versions(b, a)).toBe(expected === 0 ? 0 : -expected)
  })
})

const t = (key: string, values?: Record<string, unknown>) => i18n.t(key, { lng: 'en', ...values }) as string
const tzh = (key: string, values?: Record<string, unknown>) => i18n.t(key, { lng: 'zh', ...values }) as string

describe('last update check texts', () => {
  const now = 1_800_000_000_000
  it.each([
    [0, 'just now', '刚刚'],
    [59, 'just now', '刚刚'],
    [59.6, '1 min ago', '1 分钟前'],
    [60, '1 min ago', '1 分钟前'],
    [3599, '59 min ago', '59 分钟前'],
    [3600, '1 hr ago', '1 小时前'],
    [86_399, '23 hr ago', '23 小时前'],
    [86_400, '1 days ago', '1 天前'],
    [-3600, 'just now', '刚刚'],
  ])('%s seconds ago reads "%s" / "%s"', (seconds, en, zh) => {
    expect(age_text(now - seconds * 1000, t, now)).toBe(en)
    expect(age_text(now - seconds * 1000, tzh, now)).toBe(zh)
  })

  it('says so when there was no check, and names the age otherwise', () => {
    expect(last_check_text(null, t, now)).toBe('Not checked yet')
    expect(last_check_text(now - 120_000, t, now)).toBe('Last checked: 2 min ago')
    expect(last_check_text(now - 120_000, tzh, now)).toBe('上次检查：2 分钟前')
  })

  it('stamps the local time with zero-padded fields', () => {
    expect(last_check_stamp(null)).toBe('')
    expect(last_check_stamp(new Date(2026, 0, 5, 7, 3, 59).getTime())).toBe('2026-01-05 07:03')
    expect(last_check_stamp(new Date(2026, 11, 31, 23, 59).getTime())).toBe('2026-12-31 23:59')
  })

  it.each([['abc'], ['0'], ['-5'], ['Infinity'], [''], ['NaN']])('reads the stored %j as never', (stored) => {
    window.localStorage.setItem('quarn.updateLastChecked', stored)
    expect(read_last_update_check()).toBeNull()
  })

  it('records a check in storage and tells the page, but not when storage refuses', () => {
    const seen: number[] = []
    const stop = on_dom_event('quarn:update-checked', (detail) => seen.push(detail))
    record_update_check(1234)
    expect(window.localStorage.getItem('quarn.updateLastChecked')).toBe('1234')
    expect(read_last_update_check()).toBe(1234)
    const setItem = Storage.prototype.setItem
    Storage.prototype.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError')
    }
    try {
      record_update_check(5678)
    } finally {
      Storage.prototype.setItem = setItem
      stop()
    }
    expect(seen).toEqual([1234])
    expect(read_last_update_check()).toBe(1234)
  })
})

describe('release notes', () => {
  const entry = (version: unknown, extra: Record<string, unknown> = {}) => ({ version, highlights: { en: [`notes ${version}`] }, ...extra })

  it.each([
    ['a list', [entry('1.0.0')]],
    ['an object with entries', { entries: [entry('1.0.0')] }],
    ['an object with releases', { releases: [entry('1.0.0')] }],
    ['entries null and items holding the list', { entries: null, items: [entry('1.0.0')] }],
    ['entries before releases', { releases: [entry('9.9.9')], entries: [entry('1.0.0')] }],
  ])('reads %s', (_, document) => {
    expect(read_changelog(document).map((e) => e.version)).toEqual(['1.0.0'])
  })

  it.each([
    ['a text', 'hello'],
    ['null', null],
    ['an object without a list', { news: [entry('1.0.0')] }],
    ['entries that is not a list', { entries: 'soon', items: [entry('1.0.0')] }],
  ])('finds no entry in %s', (_, document) => {
    expect(read_changelog(document)).toEqual([])
  })

  it('drops what cannot be shown and keeps the rest, newest first', () => {
    const read = read_changelog([
      entry('1.2.0-beta'),
      'not an object',
      entry('  '),
      entry(12),
      { version: '0.9.0' },
      { version: '0.8.0', highlights: { en: ['', '  ', 3, null] } },
      { version: ' v1.3.0 ', date: 20260101, highlights: { en: ['a', ' ', 'b'], zh: [], ja: 'text' } },
      entry('1.2.0', { date: '2026-02-01', extra: true }),
    ])
    expect(read).toEqual([
      { version: 'v1.3.0', date: null, highlights: { en: ['a', 'b'] } },
      { version: '1.2.0', date: '2026-02-01', highlights: { en: ['notes 1.2.0'] } },
      { version: '1.2.0-beta', date: null, highlights: { en: ['notes 1.2.0-beta'] } },
    ])
  })

  it.each([
    [['zh-CN', 'en'], 'zh', 'zh-CN'],
    [['zh-CN', 'en'], 'fr', 'en'],
    [['ja'], 'zh', 'ja'],
    [['EN', 'zh'], 'en', 'EN'],
    [['en', 'zh-TW', 'zh'], 'zh-tw', 'zh-TW'],
    [['en', 'zh-TW', 'zh'], 'zh-CN', 'zh-TW'],
    [['ja', 'En'], 'fr', 'En'],
    [['en', 'zh'], undefined, 'zh'],
    [[], 'zh', undefined],
  ])('keys %j with the language %s pick %s', (keys, language, expected) => {
    expect(highlight_key(keys, language)).toBe(expected)
  })

  it('shows a calendar date as that day in the UI language, and other text unchanged', () => {
    expect(format_entry_date('2026-03-07', 'en')).toBe('Mar 7, 2026')
    expect(format_entry_date('2026-03-07', 'zh')).toBe('2026年3月7日')
    expect(format_entry_date('next week', 'en')).toBe('next week')
  })
})

describe('the updater failure that means no package for this platform', () => {
  it.each([
    // The updater's own text for a manifest without this machine's entry.
    ['None of the fallback platforms ["linux-x86_64-app", "linux-x86_64"] were found in the response `platforms` object', true],
    ['NONE OF the targets matched any PLATFORM', true],
    ['no update for this platform found', true],
    ['No artifact for platform darwin-aarch64 available', true],
    ['error sending request: connection refused', false],
    ['no platform', false],
    ['the platform was not found', false],
    ['signature verification failed', false],
  ])('%s → %s', (text, expected) => {
    expect(is_no_platform_error(text)).toBe(expected)
  })
})

describe('check_app_update', () => {
  function seams(options: { offer?: { version: string } | null; events?: UpdaterEvent[]; fail?: unknown; installFail?: unknown } = {}) {
    const log: string[] = []
    const statuses: Array<UpdateStatus | null> = []
    const s: AppUpdateSeams = {
      setStatus: (status) => statuses.push(status),
      setAvailable: (offer) => log.push(`available ${offer.version}`),
      diag: (line) => log.push(`diag ${line}`),
      recordCheck: () => log.push('recorded'),
      check: async () => {
        if (options.fail !== undefined) throw options.fail
        return options.offer ?? null
      },
      downloadAndInstall: async (onEvent) => {
        for (const e of options.events ?? []) onEvent(e)
        if (options.installFail !== undefined) throw options.installFail
      },
      relaunch: async () => {
        log.push('relaunch')
      },
    }
    const texts = () => statuses.map((status) => (status === null ? '' : t(status.key, status.values)))
    return { s, log, texts }
  }
  const no_platform = 'None of the fallback platforms ["linux-x86_64-app", "linux-x86_64"] were found in the response `platforms` object'

  it('silently finds an update: no record of a check, the banner gets the version', async () => {
    const { s, log, texts } = seams({ offer: { version: '0.8.0' } })
    await check_app_update(false, s)
    expect(log).toEqual(['available 0.8.0'])
    expect(texts()).toEqual(['', 'Version 0.8.0 available · click “Check for updates” to install'])
  })

  it('interactively downloads with a percentage, installs and relaunches', async () => {
    const events: UpdaterEvent[] = [
      { event: 'Started', data: { contentLength: 1000 } },
      { event: 'Progress', data: { chunkLength: 333 } },
      { event: 'Progress', data: { chunkLength: 334 } },
      { event: 'Finished' },
    ]
    const { s, log, texts } = seams({ offer: { version: '0.8.0' }, events })
    await check_app_update(true, s)
    expect(log).toEqual(['recorded', 'relaunch'])
    expect(texts()).toEqual([
      'Checking for updates…',
      'New version 0.8.0 found, downloading…',
      'Downloading 33%…',
      'Downloading 67%…',
      'Installed, restarting shortly…',
    ])
  })

  it('keeps the found text while the download has no length', async () => {
    const events: UpdaterEvent[] = [{ event: 'Started', data: { contentLength: null } }, { event: 'Progress', data: { chunkLength: 10 } }, { event: 'Finished' }]
    const { s, texts } = seams({ offer: { version: '0.8.0' }, events })
    await check_app_update(true, s)
    expect(texts()).toEqual(['Checking for updates…', 'New version 0.8.0 found, downloading…', 'Installed, restarting shortly…'])
  })

  it.each([
    [true, ['Checking for updates…', 'Already up to date']],
    [false, ['', '']],
  ])('interactive %s without an update', async (interactive, expected) => {
    const { s, texts } = seams({ offer: null })
    await check_app_update(interactive, s)
    expect(texts()).toEqual(expected)
  })

  it('tells the platform gap only when asked by hand, and logs it either way', async () => {
    const asked = seams({ fail: no_platform })
    await check_app_update(true, asked.s)
    expect(asked.texts().at(-1)).toContain('No automatic update package is available for this platform yet')
    const silent = seams({ fail: no_platform })
    await check_app_update(false, silent.s)
    expect(silent.texts()).toEqual(['', ''])
    expect(silent.log).toEqual([`diag update: no updater artifact published for this platform yet (${no_platform})`])
  })

  it('shows any other failure, also after the silent check, and one of the install too', async () => {
    const silent = seams({ fail: 'error sending request' })
    await check_app_update(false, silent.s)
    expect(silent.texts().at(-1)).toBe('Update failed: error sending request')
    expect(silent.log).toEqual(['diag update check failed: error sending request'])
    const install = seams({ offer: { version: '0.8.0' }, installFail: { message: 'signature mismatch' } })
    await check_app_update(true, install.s)
    expect(install.texts().at(-1)).toBe('Update failed: signature mismatch')
    expect(install.log).toEqual(['recorded', 'diag update check failed: signature mismatch'])
  })
})
