// Debian's chromium driven through playwright-core, and the page served by real Vite servers on loopback.
import { accessSync, constants, mkdirSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { delimiter, join } from 'node:path'
import { type Browser, type BrowserContext, chromium } from 'playwright-core'
import { createServer, preview, type PreviewServer, type ViteDevServer } from 'vite'
import { afterEach, inject } from 'vitest'
import { build_page, config_file, frontend_root } from './page-build'

export { frontend_root }
export const screenshot_dir = join(frontend_root, 'test-results', 'screenshots')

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

// Every policy violation any page of this file's browser reported, until a test takes them.
const policy_violations: string[] = []

/** The violations seen since the last call; a test that provokes one on purpose takes it here. */
export function take_policy_violations(): string[] {
  return policy_violations.splice(0)
}

// A page that breaks its Content-Security-Policy fails the test it ran in.
afterEach(() => {
  const seen = take_policy_violations()
  if (seen.length > 0) throw new Error(`Content-Security-Policy violated:\n${seen.join('\n')}`)
})

const violation_listener = `document.addEventListener('securitypolicyviolation', (e) => {
  window.__quarnPolicyViolation?.(e.effectiveDirective + ' blocked ' + (e.blockedURI || 'inline') + ' at ' + e.sourceFile + ':' + e.lineNumber)
}, true);`

async function watch_policy(context: BrowserContext): Promise<BrowserContext> {
  await context.exposeBinding('__quarnPolicyViolation', (_source, text: string) => {
    policy_violations.push(text)
  })
  await context.addInitScript({ content: violation_listener })
  return context
}

export async function launch_browser(extra_args: readonly string[] = []): Promise<Browser> {
  mkdirSync(screenshot_dir, { recursive: true })
  const browser = await launch_chromium(extra_args)
  // Every context (also the one behind browser.newPage) listens for policy violations from its start.
  const new_context = browser.newContext.bind(browser)
  browser.newContext = async (options) => watch_policy(await new_context(options))
  return browser
}

async function launch_chromium(extra_args: readonly string[]): Promise<Browser> {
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
      ...extra_args,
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

/** Serves the page as built with the shared settings once per run, or a build of the test's own in a temporary
 * folder (never touching dist/). */
export async function start_built_page(test_build: TestBuild = {}): Promise<{ url: string; out_dir: string; close: () => Promise<void> }> {
  const own_build = test_build.settings_file !== undefined || test_build.pages !== undefined
  const out_dir = own_build ? mkdtempSync(join(tmpdir(), 'quarn-page-')) : inject('built_page_dir')
  const previous_settings = process.env.QUARN_BUILD_SETTINGS
  if (test_build.settings_file !== undefined) process.env.QUARN_BUILD_SETTINGS = test_build.settings_file
  let server: PreviewServer
  try {
    if (own_build) await build_page(out_dir, test_build.pages)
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
      if (own_build) rmSync(out_dir, { recursive: true, force: true })
    },
  }
}
