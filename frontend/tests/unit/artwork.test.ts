// @vitest-environment node
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { PNG } from 'pngjs'
import { describe, expect, it } from 'vitest'

const root = fileURLToPath(new URL('../..', import.meta.url))
const png = (path: string) => PNG.sync.read(readFileSync(`${root}/${path}`))
const alpha = (image: PNG, x: number, y: number) => image.data[(y * image.width + x) * 4 + 3]

describe('rendered artwork', () => {
  it('gives the window a 32x32 8-bit RGBA icon with transparent corners', () => {
    const buffer = readFileSync(`${root}/app-context/icons/32x32.png`)
    // IHDR: width, height, bit depth, colour type (6 = RGBA).
    expect([buffer.readUInt32BE(16), buffer.readUInt32BE(20), buffer[24], buffer[25]]).toEqual([32, 32, 8, 6])
    const icon = png('app-context/icons/32x32.png')
    expect(icon.data.length).toBe(4096)
    expect(alpha(icon, 0, 0)).toBe(0)
    expect(alpha(icon, 31, 31)).toBe(0)
    expect(alpha(icon, 16, 2)).toBe(255)
  })

  it.each([
    ['public/brand/quarn-horizontal-black.png', 1741, 638],
    ['public/apple-touch-icon.png', 180, 180],
    ['public/favicon-16x16.png', 16, 16],
    ['public/favicon-32x32.png', 32, 32],
    ['public/brand/android-chrome-192x192.png', 192, 192],
    ['public/brand/quarn-maskable-512.png', 512, 512],
    ['public/brand/quarn-rounded-white-1024.png', 1024, 1024],
    ['app-context/icons/128x128.png', 128, 128],
    ['app-context/icons/128x128@2x.png', 256, 256],
  ])('%s is %i by %i', (path, width, height) => {
    const image = png(path)
    expect([image.width, image.height]).toEqual([width, height])
  })

  it('makes the touch icon solid', () => {
    const image = png('public/apple-touch-icon.png')
    for (let i = 3; i < image.data.length; i += 4) expect(image.data[i]).toBe(255)
  })

  it('packs 16, 32, 48 and 64 pixel images into the favicon', () => {
    const ico = readFileSync(`${root}/public/favicon.ico`)
    const count = ico.readUInt16LE(4)
    const sizes = Array.from({ length: count }, (_, i) => ico[6 + 16 * i])
    expect(sizes).toEqual([16, 32, 48, 64])
  })

  it('draws the vector mark in the current text colour with its label', () => {
    const svg = readFileSync(`${root}/public/quarn-mark.svg`, 'utf8')
    expect(svg).toContain('viewBox="0 0 2048 2048"')
    expect(svg).toContain('<title>QUARN</title>')
    expect(svg).toContain('aria-label="QUARN"')
    expect(svg.match(/<path /g)).toHaveLength(1)
    expect(svg).toContain('fill="currentColor"')
    expect(readFileSync(`${root}/public/brand/quarn-mark.svg`, 'utf8')).toBe(svg)
  })
})
