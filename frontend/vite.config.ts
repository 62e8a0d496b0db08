import { fileURLToPath } from 'node:url'
import tailwindcss from '@tailwindcss/vite'
import react from '@vitejs/plugin-react'
import type { Plugin } from 'vite'
import { defineConfig } from 'vitest/config'
import { content_security_policy, POLICY_FILE, read_page_settings, settings_defines } from './build-settings.ts'

const settings = read_page_settings()
const policy = content_security_policy(settings)

// The built page carries its policy as a file; the native host sends that text with every asset.
const policy_file: Plugin = {
  name: 'quarn-content-security-policy',
  apply: 'build',
  generateBundle() {
    this.emitFile({ type: 'asset', fileName: POLICY_FILE, source: policy })
  },
}

export default defineConfig({
  plugins: [react(), tailwindcss(), policy_file],
  define: settings_defines(settings),
  resolve: { alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) } },
  // The native host serves the built folder from its own scheme; development uses a fixed local port.
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  // The built page is previewed (browser tests) under the policy the native host sends.
  preview: { headers: { 'Content-Security-Policy': policy } },
  // Scan the dev-only pages too, so their first load does not trigger a dependency re-optimisation and reload.
  optimizeDeps: { entries: ['index.html', 'dev/*.html'] },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Only the page itself ships; dev/ pages (the UI-kit gallery) are served by the dev server alone.
    rollupOptions: { input: fileURLToPath(new URL('./index.html', import.meta.url)) },
  },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/support/setup.ts'],
    restoreMocks: true,
  },
})
