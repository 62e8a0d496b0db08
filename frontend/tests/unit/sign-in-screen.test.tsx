import { act, fireEvent, screen } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { LoginScreen } from '@/app/sign-in/login-screen'
import { useSignIn } from '@/app/sign-in/use-sign-in'
import { i18n } from '@/i18n'
import type { CommandTable } from '../fake-native'
import { renderPage } from '../support/render-page'

function SignInPage() {
  const s = useSignIn()
  return (
    <LoginScreen
      s={s}
      duties={{ updateStatus: null, onCheckUpdate: () => {}, codexStatus: null, codexUpdate: { update: null, updating: false, runUpdate: async () => {} } }}
    />
  )
}

const signed_out: CommandTable = {
  get_logged_in_user: { reply: 'login-status-result', data: null },
  'plugin:opener|open_url': { result: null },
  'plugin:deep-link|get_current': { result: null },
  device_identity: { result: {} },
}

function answer_admin(replies: Record<string, { status: number; body: unknown } | Error>) {
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      const path = new URL(url).pathname
      const reply = replies[path]
      if (reply instanceof Error) throw reply
      if (!reply) return new Response('{}', { status: 404 })
      return new Response(JSON.stringify(reply.body), { status: reply.status })
    }),
  )
}

afterEach(() => {
  vi.unstubAllGlobals()
})

async function to_email_form() {
  fireEvent.click(await screen.findByText('Use an email code instead'))
}

async function switch_to_chinese() {
  await act(async () => {
    await i18n.changeLanguage('zh')
  })
}

const base64url = (value: unknown) =>
  btoa(JSON.stringify(value)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '')

describe('sign-in messages follow the language', () => {
  it.each([
    ['a refused code', { status: 400, body: { error: 'bad_code' } }, 'Invalid or expired code. Try again, or request a new one with a different email.', '验证码错误或已过期，请重试或换个邮箱重新获取。'],
    ['a network failure', new Error('Failed to fetch'), 'Login failed: Failed to fetch', '登录失败：Failed to fetch'],
  ])('%s', async (_, verify, en, zh) => {
    answer_admin({ '/api/v1/auth/magic-link': { status: 200, body: {} }, '/api/v1/auth/verify-code': verify })
    renderPage(<SignInPage />, { native: signed_out, language: 'en' })
    await to_email_form()
    fireEvent.change(screen.getByLabelText('email'), { target: { value: 'ann@example.org' } })
    await act(async () => fireEvent.submit(screen.getByLabelText('email').closest('form')!))
    const code = await screen.findByLabelText(i18n.t('login.codePlaceholder'))
    fireEvent.change(code, { target: { value: 'ab12' } })
    await act(async () => fireEvent.submit(code.closest('form')!))
    expect((await screen.findByRole('alert')).textContent).toBe(en)
    await switch_to_chinese()
    expect(screen.getByRole('alert').textContent).toBe(zh)
  })

  it('shows a refused pasted sign-in under the paste field, in the current language', async () => {
    const { native } = renderPage(<SignInPage />, {
      native: { ...signed_out, save_tokens: { error: 'keyring locked' }, record_client_error: { result: null } },
      language: 'en',
    })
    await to_email_form()
    fireEvent.click(screen.getByText('Have a login code? Paste it here'))
    const field = screen.getByLabelText('Paste your login code')
    fireEvent.change(field, { target: { value: base64url({ access: 'a1', refresh: 'r1' }) } })
    await act(async () => fireEvent.submit(field.closest('form')!))
    expect((await screen.findByRole('alert')).textContent).toBe('Login failed: keyring locked')
    expect(screen.getByLabelText('Paste your login code')).toBeTruthy()
    expect(native.callsOf('record_client_error')).toHaveLength(1)
    await switch_to_chinese()
    expect(screen.getByRole('alert').textContent).toBe('登录失败：keyring locked')
  })

  it('shows a malformed paste in the language chosen afterwards', async () => {
    renderPage(<SignInPage />, { native: signed_out, language: 'en' })
    await to_email_form()
    fireEvent.click(screen.getByText('Have a login code? Paste it here'))
    const field = screen.getByLabelText('Paste your login code')
    fireEvent.change(field, { target: { value: 'not a code' } })
    await act(async () => fireEvent.submit(field.closest('form')!))
    expect(screen.getByRole('alert').textContent).toBe(i18n.t('login.pasteFormatError'))
    await switch_to_chinese()
    expect(screen.getByRole('alert').textContent).toBe(i18n.getFixedT('zh')('login.pasteFormatError'))
  })
})

describe('browser sign-in screen', () => {
  const opened_text = "We opened your browser. If you're already signed in to Quarn it will bring you straight back here; if not, just sign in once in the browser."
  it.each<[string, CommandTable, boolean]>([
    ['the browser opened', {}, true],
    ['the browser could not be opened', { 'plugin:opener|open_url': { error: 'no browser' } }, false],
    ['the status check failed, so nothing was opened', { get_logged_in_user: { reply: 'login-status-result', ok: false, error: 'keychain busy' } }, false],
  ])('says the browser was opened only when it was: %s', async (_, table, said) => {
    renderPage(<SignInPage />, { native: { ...signed_out, ...table }, language: 'en' })
    await screen.findByText('Use an email code instead')
    await act(async () => {})
    expect(screen.queryByText(opened_text) !== null).toBe(said)
  })
})
