import { describe, expect, it } from 'vitest'
import { all_good, codex_version_label, model_names_line } from '@/app/views/overview/overview-rules'

const rows = (...names: string[]) => names.map((name) => ({ name, provider: '', kind: '', price: '' }))

describe('overview rules', () => {
  it.each([
    ['26.527.31326', 'v26.527'],
    ['1.2', 'v1.2'],
    ['26', 'v26'],
    [' 0.9.1-beta ', 'v0.9'],
    ['', 'v'],
  ])('Codex version %j is shown as %j', (version, label) => {
    expect(codex_version_label(version)).toBe(label)
  })

  it.each([
    [true, true, true],
    [true, false, false],
    [false, true, false],
  ])('gateway connected %s and Codex running %s: all good is %s', (connected, running, good) => {
    expect(all_good({ gateway: { connected, baseUrl: '', modelsConfigured: 0 }, codex: { installed: true, version: '', running, autoUpdate: false } })).toBe(good)
  })

  it.each([
    [[], ''],
    [['a'], 'a …'],
    [['a', 'b', 'c', 'd', 'e'], 'a · b · c …'],
  ])('model names %j read %j', (names, line) => {
    expect(model_names_line(rows(...names))).toBe(line)
  })
})
