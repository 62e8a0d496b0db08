// Codex's login: the organisation's gateway, or the user's own ChatGPT account where the policy allows it.
import { useTranslation } from 'react-i18next'
import { Lock } from '@/components/icons'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { Section } from './section'
import type { useCodexLogin } from './use-codex-login'

export function LoginModeCard({ login }: { login: ReturnType<typeof useCodexLogin> }) {
  const { t } = useTranslation()
  const { chatgpt, switching, hint } = login
  return (
    <Section
      label={
        <span className="inline-flex items-center gap-1.5">
          <Lock className="size-3.5" aria-hidden />
          {t('loginMode.title')}
        </span>
      }
    >
      <Card className="flex flex-col gap-2 p-4">
        <div className="flex items-center gap-3">
          <p className="m-0 min-w-0 flex-1 text-sm" data-testid="login-mode-current">
            {t('loginMode.currentPrefix')}
            {chatgpt ? <span className="text-brand">{t('loginMode.currentChatgpt')}</span> : t('loginMode.currentQuarn')}
          </p>
          <Button size="sm" variant="outline" disabled={switching} onClick={login.toggle} data-testid="shell-chatgpt-toggle">
            {t(switching ? 'loginMode.switching' : chatgpt ? 'loginMode.switchToQuarn' : 'loginMode.switchToChatgpt')}
          </Button>
        </div>
        <p className="m-0 text-xs text-muted-foreground">{t('loginMode.explanation')}</p>
        {!chatgpt && (
          <p className="m-0 text-xs text-muted-foreground" data-testid="login-mode-browser-note">
            {t('loginMode.browserUnavailable')}
          </p>
        )}
        {hint !== '' && (
          <p className="m-0 text-xs text-brand" role="status" data-testid="login-mode-hint">
            {t(hint)}
          </p>
        )}
      </Card>
    </Section>
  )
}
