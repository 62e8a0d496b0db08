import { defineConfig } from 'vitest/config'

// Page figures (timings printed, never asserted): Node drives Debian's chromium against a production build.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['benchmarks/**/*.figures.ts'],
    testTimeout: 180_000,
    hookTimeout: 180_000,
    fileParallelism: false,
  },
})
