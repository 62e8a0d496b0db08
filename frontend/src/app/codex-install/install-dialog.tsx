// The Codex install dialog over the signed-in shell: download OpenAI's official installer and open it, or
// send the user to OpenAI's install page when the download cannot be reached.
import * as DialogPrimitive from '@radix-ui/react-dialog'
import { useTranslation } from 'react-i18next'
import { X } from '@/components/icons'
import { translate_message } from '@/i18n'
import { Button } from '@/components/ui/button'
import { cn } from '@/lib/cn'
import { invoke } from '@/lib/native'
import { codex_install_page_url } from '@/lib/settings'
import { test_ids } from './fixture'
import { download_percent, failure_message, type InstallProgress, type PreflightState } from './progress'

export interface InstallDialogProps {
  progress: InstallProgress | null
  preflight: PreflightState
  onInstall: () => void
  onDismiss: () => void
}

export function open_install_page(): void {
  invoke('plugin:opener|open_url', { url: codex_install_page_url }).catch(() => {})
}

function ProgressLine({ progress }: { progress: InstallProgress }) {
  const { t } = useTranslation()
  if (progress.stage === 'downloading') {
    const pct = download_percent(progress)
    return (
      <div className="flex flex-col gap-1.5">
        <div className="flex items-center justify-between text-sm">
          <span>{t('software.codexOnboarding.downloading')}</span>
          <span className="font-mono text-xs text-muted-foreground" data-testid="codex-onboarding-percent">
            {pct === null ? '…' : `${pct}%`}
          </span>
        </div>
        <div
          role="progressbar"
          aria-label={t('software.codexOnboarding.downloading')}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={pct ?? undefined}
          className="h-1.5 overflow-hidden rounded-full bg-muted"
        >
          <div
            className={cn('h-full rounded-full bg-brand transition-[width]', pct === null && 'w-1/3 animate-pulse')}
            style={pct === null ? undefined : { width: `${pct}%` }}
          />
        </div>
      </div>
    )
  }
  if (progress.stage === 'opening') return <p className="m-0 text-sm">{t('software.codexOnboarding.opening')}</p>
  if (progress.stage === 'complete') return <p className="m-0 text-sm text-success">{t('software.codexOnboarding.dmgOpened')}</p>
  const failure = failure_message(progress)
  return (
    <p className="m-0 text-sm text-destructive" data-testid="codex-onboarding-error" role="alert">
      {typeof failure === 'string' ? failure : translate_message(failure)}
    </p>
  )
}

export function InstallDialog({ progress, preflight, onInstall, onDismiss }: InstallDialogProps) {
  const { t } = useTranslation()
  const busy = preflight === 'checking' || progress?.stage === 'downloading' || progress?.stage === 'opening'
  const install_label =
    preflight === 'checking'
      ? 'software.codexOnboarding.checking'
      : preflight === 'manual'
        ? 'software.codexOnboarding.retryDmg'
        : 'software.codexOnboarding.downloadDmg'
  return (
    <DialogPrimitive.Root open onOpenChange={(open) => !open && onDismiss()}>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay data-testid={test_ids.modal} className="fixed inset-0 z-50 grid place-items-center bg-black/58 p-4">
          <DialogPrimitive.Content
            aria-modal="true"
            // Only its own buttons (and Escape) close it; a stray click beside it keeps a running download in view.
            onPointerDownOutside={(event) => event.preventDefault()}
            className="grid w-full max-w-[520px] gap-4 rounded-xl bg-popover p-5 text-popover-foreground shadow-lg ring-1 ring-foreground/10 outline-none"
          >
            <div className="flex items-start gap-3">
              <div className="flex min-w-0 flex-1 flex-col gap-1.5">
                <DialogPrimitive.Title className="m-0 text-base font-semibold">{t('software.codexOnboarding.title')}</DialogPrimitive.Title>
                <DialogPrimitive.Description className="m-0 text-sm text-muted-foreground">
                  {t('software.codexOnboarding.macDesc')}
                </DialogPrimitive.Description>
              </div>
              <DialogPrimitive.Close asChild>
                <Button variant="ghost" size="icon-sm" aria-label={t('software.codexOnboarding.close')} title={t('software.codexOnboarding.close')}>
                  <X className="size-4" aria-hidden />
                </Button>
              </DialogPrimitive.Close>
            </div>
            {progress && <ProgressLine progress={progress} />}
            {preflight === 'checking' && <p className="m-0 text-sm text-muted-foreground">{t('software.codexOnboarding.checking')}</p>}
            {preflight === 'manual' && <p className="m-0 text-sm text-muted-foreground">{t('software.codexOnboarding.manualInstall')}</p>}
            <div className="flex flex-wrap justify-end gap-2">
              <Button variant="brand" data-testid={test_ids.install} disabled={busy} onClick={onInstall}>
                {t(install_label)}
              </Button>
              {preflight === 'manual' && (
                <Button variant="outline" data-testid={test_ids.manual} onClick={open_install_page}>
                  {t('software.codexOnboarding.manualInstallButton')}
                </Button>
              )}
              <Button variant="ghost" onClick={onDismiss}>
                {t('software.codexOnboarding.cancel')}
              </Button>
            </div>
          </DialogPrimitive.Content>
        </DialogPrimitive.Overlay>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  )
}
