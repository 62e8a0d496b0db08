import { readFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import tailwindcss from '@tailwindcss/vite'
import react from '@vitejs/plugin-react'
import type { Plugin } from 'vite'
import { defineConfig } from 'vitest/config'
import { content_security_policy, POLICY_FILE, read_page_settings, settings_defines } from './build-settings.ts'
import {
  FEEDBACK_FRAME_ENTRY,
  FEEDBACK_FRAME_FILE,
  FEEDBACK_FRAME_POLICY_FILE,
  feedback_frame_plugin,
  feedback_frame_source,
} from './feedback-frame-build.ts'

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

// The built page is previewed (browser tests) under the policies the native host sends: the feedback
// frame's own (written by the build beside it) for its document, the page's for everything else.
const preview_policies: Plugin = {
  name: 'quarn-preview-content-security-policy',
  configurePreviewServer(server) {
    const out_dir = resolve(server.config.root, server.config.build.outDir)
    const frame_policy = readFileSync(join(out_dir, FEEDBACK_FRAME_POLICY_FILE), 'utf8')
    server.middlewares.use((request, response, next) => {
      const path = (request.url ?? '/').split('?')[0]
      response.setHeader('Content-Security-Policy', path === `/${FEEDBACK_FRAME_FILE}` ? frame_policy : policy)
      next()
    })
  },
}

// WebKit loads the .woff2 of every font face; the .woff the font packages name beside it would only be
// copied into the build and the asset table.
const woff2_only: Plugin = {
  name: 'quarn-woff2-only',
  enforce: 'pre',
  transform(code, id) {
    if (!id.split('?')[0].endsWith('.css')) return null
    const kept = code.replace(/,\s*url\([^)]*\.woff\)\s*format\(['"]woff['"]\)/g, '')
    return kept === code ? null : { code: kept, map: null }
  },
}

export default defineConfig({
  plugins: [react(), tailwindcss(), woff2_only, policy_file, preview_policies, feedback_frame_plugin(settings.feedback)],
  define: settings_defines(settings),
  resolve: { alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) } },
  // The native host serves the built folder from its own scheme; development uses a fixed local port.
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  // Scan the dev-only pages too, so their first load does not trigger a dependency re-optimisation and reload.
  optimizeDeps: { entries: ['index.html', 'dev/*.html'] },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Only the page and the feedback frame's script ship; dev/ pages (the UI-kit gallery) are served by the
    // dev server alone.
    rollupOptions: {
      input: { index: fileURLToPath(new URL('./index.html', import.meta.url)), [FEEDBACK_FRAME_ENTRY]: feedback_frame_source },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/support/setup.ts'],
    restoreMocks: true,
    // A test waits for the page's own conditions; on a loaded machine rendering them can outlast Vitest's 5 s.
    testTimeout: 30_000,
  },
})
