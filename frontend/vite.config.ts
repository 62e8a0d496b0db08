import { fileURLToPath } from 'node:url'
import tailwindcss from '@tailwindcss/vite'
import react from '@vitejs/plugin-react'
import { defineConfig } from 'vitest/config'
import { read_page_settings, settings_defines } from './build-settings.ts'
import { FEEDBACK_FRAME_ENTRY, feedback_frame_plugin, feedback_frame_source } from './feedback-frame-build.ts'

const settings = read_page_settings()

export default defineConfig({
  plugins: [react(), tailwindcss(), feedback_frame_plugin(settings.feedback)],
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
  },
})
