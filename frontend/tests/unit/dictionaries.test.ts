import { describe, expect, it } from 'vitest'
import { dictionaries, i18n } from '@/i18n'
import { admin_console_host, download_page_url } from '@/lib/settings'
import { dictionary_keys, fixed_texts } from './dictionary-table'

type Tree = { [key: string]: string | Tree }

function flatten(tree: Tree, prefix = ''): Array<[string, unknown]> {
  return Object.entries(tree).flatMap(([key, value]) =>
    value !== null && typeof value === 'object' ? flatten(value, `${prefix}${key}.`) : [[`${prefix}${key}`, value]],
  )
}

function placeholders(text: string): string[] {
  return [...text.matchAll(/\{\{\s*([^}\s]+)\s*\}\}/g)].map((m) => m[1]).sort()
}

const zh = new Map(flatten(dictionaries.zh as Tree))
const en = new Map(flatten(dictionaries.en as Tree))
const expected_paths = dictionary_keys.flatMap(([section, keys]) => keys.map((key) => `${section}.${key}`))
// Addresses some texts name; i18n fills them from the build settings.
const setting_placeholders = new Set(['consoleHost', 'downloadPage'])

describe('dictionaries', () => {
  it.each([
    ['zh', zh],
    ['en', en],
  ])('%s holds exactly the listed paths, in order, each a non-empty text', (_, dictionary) => {
    expect([...dictionary.keys()]).toEqual(expected_paths)
    for (const [path, value] of dictionary) {
      expect(typeof value, path).toBe('string')
      expect((value as string).trim(), path).not.toBe('')
    }
  })

  it('has 599 paths in 34 sections', () => {
    expect(dictionary_keys).toHaveLength(34)
    expect(expected_paths).toHaveLength(599)
    expect(new Set(expected_paths).size).toBe(599)
  })

  it('both languages have the same keys in the same order', () => {
    expect([...en.keys()]).toEqual([...zh.keys()])
  })

  it('placeholders match between the languages', () => {
    // The English used-this-period line leaves the period out; its grammar has no place for it.
    const english_omits: Record<string, string[]> = { 'shell.quota.usedThisPeriod': ['period'] }
    for (const [path, text] of zh) {
      const omitted = english_omits[path] ?? []
      const expected = placeholders(text as string).filter((name) => !omitted.includes(name))
      expect(placeholders(en.get(path) as string), path).toEqual(expected)
    }
  })

  it('uses the fixed texts verbatim', () => {
    for (const [path, zh_text, en_text] of fixed_texts) {
      expect(zh.get(path), path).toBe(zh_text)
      expect(en.get(path), path).toBe(en_text)
    }
  })

  it('gives no other text a placeholder of its own', () => {
    const fixed = new Set(fixed_texts.map(([path]) => path))
    for (const [path, text] of zh) {
      if (fixed.has(path)) continue
      const own = placeholders(text as string).filter((name) => !setting_placeholders.has(name))
      expect(own, path).toEqual([])
    }
  })

  // A machine without a colour-emoji font draws these as boxes; the page sets the kit's icons instead.
  it('holds no emoji', () => {
    const with_emoji = [...zh, ...en].filter(([, text]) => /\p{Extended_Pictographic}/u.test(String(text))).map(([key]) => key)
    expect(with_emoji).toEqual([])
  })

  it('names the retry button inside the close-required notice', () => {
    expect(zh.get('codex.closeRequired')).toBe(
      '检测到 Codex / ChatGPT 正在运行。请完全退出后点「我已退出，重试」（运行中修改配置不会立即生效）；点「取消」放弃。',
    )
    expect(zh.get('codex.closeRetry')).toBe('我已退出，重试')
    expect(en.get('codex.closeRequired')).toBe(
      `Codex / ChatGPT is running. Fully quit it, then click "${en.get('codex.closeRetry')}" (changing config while it's running won't take effect immediately); click Cancel to abort.`,
    )
  })

  it.each([
    ['update.platformUnavailable', download_page_url],
    ['shell.quota.openConsoleHint', admin_console_host],
    ['usage.personalScopeNote', admin_console_host],
    ['usage.aggDesc', admin_console_host],
    ['usage.orgAggDesc', admin_console_host],
  ])('%s names its address in both languages', (key, address) => {
    for (const lng of ['zh', 'en']) {
      const text = i18n.t(key, { lng })
      expect(text, lng).toContain(address)
      expect(text, lng).not.toContain('{{')
    }
  })
})
