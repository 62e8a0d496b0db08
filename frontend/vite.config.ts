import { fileURLToPath } from 'node:url'
import tailwindcss from '@tailwindcss/vite'
import react from '@vitejs/plugin-react'
import { defineConfig } from 'vitest/config'
import { read_page_settings, settings_defines } from './build-settings.ts'

export default defineConfig({
  plugins: [react(), tailwindcss()],
  define: settings_defines(read_page_settings()),
  resolve: { alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) } },
  // The native host serves the built folder from its own scheme; development uses a fixed local port.
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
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
