import { defineConfig } from 'vitest/config'

// Browser tests: Node drives Debian's chromium through playwright-core against a real Vite server.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/e2e/**/*.test.ts'],
    globalSetup: ['tests/e2e/built-page.setup.ts'],
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
})
