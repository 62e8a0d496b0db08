// Over the signed-in shell when a sign-out could not remove the tokens: the user stays signed in
// until the keychain lets them go.
import { useTranslation } from 'react-i18next'
import { Button } from '@/components/ui/button'
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog'

export interface SignOutFailedProps {
  error: string
  retrying: boolean
  onRetry: () => void
  onCancel: () => void
}

export function SignOutFailedDialog({ error, retrying, onRetry, onCancel }: SignOutFailedProps) {
  const { t } = useTranslation()
  return (
    <Dialog open onOpenChange={(open) => !open && !retrying && onCancel()}>
      <DialogContent data-testid="sign-out-failed" role="alertdialog">
        <DialogTitle>{t('shell.footer.logoutFailedTitle')}</DialogTitle>
        <DialogDescription>{t('shell.footer.logoutFailedBody')}</DialogDescription>
        <p className="error m-0 text-sm" role="alert">
          {error}
        </p>
        <DialogFooter>
          <Button variant="outline" disabled={retrying} onClick={onCancel}>
            {t('common.cancel')}
          </Button>
          <Button variant="brand" disabled={retrying} data-testid="sign-out-retry" onClick={onRetry}>
            {retrying ? t('shell.footer.logoutRetrying') : t('shell.footer.logoutRetry')}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  )
}
