import { afterEach, describe, expect, it, vi } from 'vitest'
import { group_plugins } from '@/app/dashboard/rows'
import { split_mcp_args } from '@/app/views/mcp/split-mcp-args'
import { apply_theme, read_theme, set_theme } from '@/lib/theme'

describe('split_mcp_args', () => {
  it.each([
    ['-y @modelcontextprotocol/server-filesystem  /tmp', ['-y', '@modelcontextprotocol/server-filesystem', '/tmp']],
    ['a, b ,,c', ['a', 'b', 'c']],
    ['x y, z', ['x y', 'z']],
    ['  \t\n ', []],
    ['', []],
    [',', []],
    ['one', ['one']],
    ['\t--port\n8080 ', ['--port', '8080']],
    ['--flag=a b,', ['--flag=a b']],
    // Quoting and escapes, as a shell reads words (no expansion).
    ['-y srv "/Users/a/My Files"', ['-y', 'srv', '/Users/a/My Files']],
    ["--name 'it''s' x", ['--name', 'its', 'x']],
    ['"say \\"hi\\"" \'raw \\" text\'', ['say "hi"', 'raw \\" text']],
    ['My\\ Files next', ['My Files', 'next']],
    ['C:\\work\\repo --x', ['C:\\work\\repo', '--x']],
    ['a "" b', ['a', '', 'b']],
    ['"a, b" c', ['a, b', 'c']],
    ['"a, b", c', ['a, b', 'c']],
    ['a\\, b', ['a,', 'b']],
    ['$HOME ~/x *.md', ['$HOME', '~/x', '*.md']],
    ['"open quote here', ['open quote here']],
  ])('%j gives %j', (text, args) => {
    expect(split_mcp_args(text)).toEqual(args)
  })
})

describe('group_plugins', () => {
  it.each([
    ['not a list', null, []],
    ['an empty list', [], []],
    [
      'marketplaces in first-seen order, plugins in list order',
      [
        { name: 'github', marketplace: 'openai-curated', enabled: true },
        { name: 'lint', marketplace: 'quarn-curated', enabled: false },
        { name: 'figma', marketplace: 'openai-curated', enabled: false },
        { name: 'a', marketplace: 'quarn-curated', enabled: true },
      ],
      [
        { marketplace: 'openai-curated', items: [{ name: 'github', enabled: true }, { name: 'figma', enabled: false }] },
        { marketplace: 'quarn-curated', items: [{ name: 'lint', enabled: false }, { name: 'a', enabled: true }] },
      ],
    ],
    [
      'only a true flag counts as enabled',
      [
        { name: 'p', marketplace: 'm', enabled: 'true' },
        { name: 'q', marketplace: 'm' },
      ],
      [{ marketplace: 'm', items: [{ name: 'p', enabled: false }, { name: 'q', enabled: false }] }],
    ],
  ])('%s', (_name, list, groups) => {
    expect(group_plugins(list)).toEqual(groups)
  })
})

describe('theme', () => {
  afterEach(() => {
    localStorage.clear()
    document.documentElement.className = ''
  })

  it.each([
    [null, 'system'],
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
    ['Dark', 'system'],
    [' dark', 'system'],
    ['', 'system'],
    ['1', 'system'],
  ])('stored %j reads as %j', (stored, theme) => {
    if (stored !== null) localStorage.setItem('quarn_theme', stored)
    expect(read_theme()).toBe(theme)
  })

  it('reads "system" when the store cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError')
    })
    expect(read_theme()).toBe('system')
  })

  it.each([
    ['dark', ['dark']],
    ['light', ['light']],
    ['system', []],
  ] as const)('choosing %s leaves the root with %j of light/dark and keeps other classes', (theme, classes) => {
    const root = document.documentElement
    root.className = 'light dark keep-me'
    set_theme(theme)
    expect(localStorage.getItem('quarn_theme')).toBe(theme)
    expect(['light', 'dark'].filter((c) => root.classList.contains(c))).toEqual(classes)
    expect(root.classList.contains('keep-me')).toBe(true)
  })

  it('still applies the choice when the store refuses the write', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError')
    })
    set_theme('dark')
    expect(document.documentElement.classList.contains('dark')).toBe(true)
  })

  it('applies to the element it is given', () => {
    const element = document.createElement('div')
    element.className = 'dark'
    apply_theme('light', element)
    expect(element.className).toBe('light')
  })
})
