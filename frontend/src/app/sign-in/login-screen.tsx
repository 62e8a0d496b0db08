// The sign-in screen: what each auth state shows, the footer and the diagnostic box.
import type { FormEvent } from 'react'
import { useTranslation } from 'react-i18next'
import { translate_message } from '@/i18n'
import { LanguageSwitch } from '@/components/language-switch'
import { Button } from '@/components/ui/button'
import { DeviceLimitDialog } from './device-limit-dialog'
import { LoginFooter, type LoginFooterDuties } from './login-footer'
import type { SignIn } from './use-sign-in'

function submit(handler: () => void) {
  return (event: FormEvent) => {
    event.preventDefault()
    handler()
  }
}

function BrowserAuth({ s }: { s: SignIn }) {
  const { t } = useTranslation()
  return (
    <div className="flex w-full flex-col items-center gap-3 text-center">
      {s.revoked && <p className="error" role="alert">{t('login.sessionRevoked')}</p>}
      {s.statusCheckFailed && <p className="error" role="alert">{t('login.sessionCheckFailed')}</p>}
      <h2 className="m-0 text-base font-semibold">{t('login.browserTitle')}</h2>
      {s.browserLaunched && <p className="subtitle !mb-2">{t('login.browserBody')}</p>}
      {s.browserOpenError !== '' && <p className="error">{t('login.browserOpenFailed', { msg: s.browserOpenError })}</p>}
      {s.statusCheckFailed && (
        <Button variant="outline" onClick={() => void s.checkStatus()}>
          {t('login.sessionCheckRetry')}
        </Button>
      )}
      <Button variant="brand" onClick={() => void s.openBrowserAuth()}>
        {t('login.browserReopen')}
      </Button>
      <Button variant="link" size="xs" onClick={s.chooseEmailCode}>
        {t('login.browserFallback')}
      </Button>
    </div>
  )
}

function CodeSent({ s }: { s: SignIn }) {
  const { t } = useTranslation()
  return (
    <div className="sent-box">
      <p>
        {t('login.codeSentTo')} <b>{s.email}</b>
      </p>
      <form className="login-form my-3" onSubmit={submit(() => void s.submitCode())}>
        <input
          autoFocus
          aria-label={t('login.codePlaceholder')}
          placeholder={t('login.codePlaceholder')}
          value={s.code}
          onChange={(e) => s.setCode(e.target.value)}
          className="text-center font-mono uppercase tracking-[0.4em] placeholder:font-sans placeholder:normal-case placeholder:tracking-normal"
          autoComplete="one-time-code"
        />
        <Button type="submit" variant="brand" disabled={s.verifying || s.code.trim().length !== 4}>
          {s.verifying ? t('login.verifying') : t('login.codeSubmit')}
        </Button>
        {s.codeError && <p className="error" role="alert">{translate_message(s.codeError)}</p>}
      </form>
      <p className="hint">{t('login.codeMagicHint')}</p>
      <Button variant="link" size="xs" onClick={s.useDifferentEmail}>
        {t('login.changeEmail')}
      </Button>
    </div>
  )
}

function EmailForm({ s }: { s: SignIn }) {
  const { t } = useTranslation()
  const sending = s.authState === 'sending'
  return (
    <div className="flex w-full flex-col items-center">
      {s.revoked && <p className="error mb-3" role="alert">{t('login.sessionRevoked')}</p>}
      <p className="subtitle !mb-2">{t('login.subtitle')}</p>
      <Button variant="link" size="xs" className="mb-4" onClick={() => void s.openBrowserAuth()}>
        {t('login.browserReopen')}
      </Button>
      <form className="login-form" onSubmit={submit(() => void s.sendEmail())}>
        <input
          type="email"
          required
          aria-label="email"
          placeholder="name@example.com"
          value={s.email}
          disabled={sending}
          onChange={(e) => s.setEmail(e.target.value)}
        />
        <Button type="submit" variant={s.pasteOpen ? 'outline' : 'brand'} disabled={sending || s.email === ''}>
          {sending ? t('login.sending') : t('login.send')}
        </Button>
        {s.authState === 'error' && <p className="error" role="alert">{t('login.error', { msg: s.linkError })}</p>}
      </form>
      <div className="paste-area">
        {!s.pasteOpen ? (
          <Button variant="link" size="xs" onClick={() => s.setPasteOpen(true)}>
            {t('login.havePaste')}
          </Button>
        ) : (
          <form className="login-form" onSubmit={submit(() => void s.submitPaste())}>
            <input
              autoFocus
              aria-label={t('login.pastePlaceholder')}
              placeholder={t('login.pastePlaceholder')}
              value={s.pasteText}
              onChange={(e) => s.setPasteText(e.target.value)}
            />
            <Button type="submit" variant="brand" disabled={s.pasteText === ''}>
              {t('login.pasteSubmit')}
            </Button>
            {s.pasteError && <p className="error" role="alert">{translate_message(s.pasteError)}</p>}
            <Button variant="ghost" size="xs" onClick={s.closePaste}>
              {t('common.cancel')}
            </Button>
          </form>
        )}
      </div>
    </div>
  )
}

function DiagnosticBox({ lines }: { lines: readonly string[] }) {
  if (lines.length === 0) return null
  return (
    <pre
      data-testid="login-diagnostics"
      tabIndex={-1}
      className="absolute top-12 right-3 left-3 m-0 max-h-[120px] overflow-auto rounded-md bg-muted p-2 font-mono text-[10px] leading-snug whitespace-pre-wrap text-muted-foreground"
    >
      {lines.join('\n')}
    </pre>
  )
}

function Content({ s }: { s: SignIn }) {
  const { t } = useTranslation()
  switch (s.authState) {
    case 'loading':
      return <p className="subtitle">{t('common.loading')}</p>
    case 'browserAuth':
      return <BrowserAuth s={s} />
    case 'sent':
      return <CodeSent s={s} />
    default:
      return <EmailForm s={s} />
  }
}

export function LoginScreen({ s, duties }: { s: SignIn; duties: LoginFooterDuties }) {
  return (
    <div className="container" data-quarn-ui-ready="login">
      <DiagnosticBox lines={s.diagnostics} />
      {s.deviceLimit && <DeviceLimitDialog s={s} />}
      <LanguageSwitch className="absolute top-3 right-3" />
      <h1 className="brand mb-6">
        <span className="brand-logo" role="img" aria-label="Quarn" />
      </h1>
      <Content s={s} />
      <LoginFooter s={s} duties={duties} />
    </div>
  )
}
