// Debian's chromium driven through playwright-core, and the page served by real Vite servers on loopback.
import { accessSync, constants, mkdirSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { delimiter, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { type Browser, chromium } from 'playwright-core'
import { build, createServer, preview, type PreviewServer, type ViteDevServer } from 'vite'

export const frontend_root = fileURLToPath(new URL('../..', import.meta.url))
export const screenshot_dir = join(frontend_root, 'test-results', 'screenshots')
const config_file = join(frontend_root, 'vite.config.ts')

function chromium_on_path(): string {
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    const candidate = join(dir, 'chromium')
    try {
      accessSync(candidate, constants.X_OK)
      return candidate
    } catch {
      // not in this folder
    }
  }
  throw new Error('chromium not found on PATH (scripts/setup installs it)')
}

export async function launch_browser(): Promise<Browser> {
  mkdirSync(screenshot_dir, { recursive: true })
  // playwright-core adds --headless, --no-sandbox and a fresh --user-data-dir itself.
  return chromium.launch({
    executablePath: chromium_on_path(),
    headless: true,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  })
}

export async function start_dev_server(): Promise<{ url: string; close: () => Promise<void> }> {
  const server: ViteDevServer = await createServer({
    configFile: config_file,
    root: frontend_root,
    logLevel: 'error',
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
  })
  await server.listen()
  const address = server.httpServer?.address()
  if (!address || typeof address === 'string') throw new Error('dev server has no address')
  return { url: `http://127.0.0.1:${address.port}`, close: () => server.close() }
}

export interface TestBuild {
  /** A settings file of the test's own in place of the shared one. */
  settings_file?: string
  /** Extra pages of the test build (name to HTML file), served beside the page. */
  pages?: Record<string, string>
}

/** Builds the page into a temporary folder (never touching dist/) and serves that build. */
export async function start_built_page(test_build: TestBuild = {}): Promise<{ url: string; out_dir: string; close: () => Promise<void> }> {
  const out_dir = mkdtempSync(join(tmpdir(), 'quarn-page-'))
  const previous_settings = process.env.QUARN_BUILD_SETTINGS
  if (test_build.settings_file !== undefined) process.env.QUARN_BUILD_SETTINGS = test_build.settings_file
  let server: PreviewServer
  try {
    // Merged into the configuration's own inputs.
    const input = test_build.pages === undefined ? {} : { rollupOptions: { input: test_build.pages } }
    await build({ configFile: config_file, root: frontend_root, logLevel: 'error', build: { outDir: out_dir, emptyOutDir: true, ...input } })
    server = await preview({
      configFile: config_file,
      root: frontend_root,
      logLevel: 'error',
      build: { outDir: out_dir },
      preview: { host: '127.0.0.1', port: 0, strictPort: false },
    })
  } finally {
    if (previous_settings === undefined) delete process.env.QUARN_BUILD_SETTINGS
    else process.env.QUARN_BUILD_SETTINGS = previous_settings
  }
  const address = server.httpServer?.address()
  if (!address || typeof address === 'string') throw new Error('preview server has no address')
  return {
    url: `http://127.0.0.1:${address.port}`,
    out_dir,
    close: async () => {
      await server.close()
      rmSync(out_dir, { recursive: true, force: true })
    },
  }
}
