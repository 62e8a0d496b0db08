import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import type { Browser } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { content_security_policy, POLICY_FILE, read_page_settings } from '../../build-settings'
import { fake_native_init_script } from '../fake-native'
import { launch_browser, start_built_page, take_policy_violations } from './browser'

let browser: Browser
let built: Awaited<ReturnType<typeof start_built_page>>

beforeAll(async () => {
  ;[browser, built] = await Promise.all([launch_browser(), start_built_page()])
})

afterAll(async () => {
  await Promise.all([browser?.close(), built?.close()])
})

describe('content security policy of the built page', () => {
  const policy = content_security_policy(read_page_settings())

  it('ships the policy the native host sends, and the test server sends the same text', async () => {
    expect(readFileSync(join(built.out_dir, POLICY_FILE), 'utf8')).toBe(policy)
    const page = await browser.newPage()
    const response = await page.goto(`${built.url}/`)
    expect(response?.headers()['content-security-policy']).toBe(policy)
    await page.context().close()
  })

  it('refuses inline script, and the violation reaches the test', async () => {
    const page = await browser.newPage()
    await page.addInitScript({ content: fake_native_init_script({ get_logged_in_user: { reply: 'login-status-result', data: null } }) })
    await page.goto(`${built.url}/`)
    await page.waitForSelector('[data-quarn-ui-ready]')
    // Code the test itself evaluates is exempt from the policy; a script element the page adds is not.
    const outcome = await page.evaluate(() => {
      const script = document.createElement('script')
      script.textContent = 'window.__inlineRan = true'
      document.body.append(script)
      return (window as { __inlineRan?: boolean }).__inlineRan === true
    })
    expect(outcome).toBe(false)
    await expect.poll(() => take_policy_violations().length, { timeout: 5_000 }).toBeGreaterThan(0)
    await page.context().close()
  })
})
