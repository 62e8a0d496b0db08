import { useTranslation } from 'react-i18next'
import { X } from '@/components/icons'
import { Button } from '@/components/ui/button'

/** Shown when a sign-in link arrived that no sign-in started here is waiting for. */
export function LinkIgnoredNotice({ onDismiss }: { onDismiss: () => void }) {
  const { t } = useTranslation()
  return (
    <div
      role="alert"
      data-testid="deep-link-ignored"
      className="fixed right-3 bottom-3 left-3 z-50 mx-auto flex max-w-lg items-start gap-2 rounded-lg bg-popover p-3 text-sm text-popover-foreground shadow-lg ring-1 ring-warning/40"
    >
      <p className="m-0 flex-1">{t('login.linkIgnored')}</p>
      <Button variant="ghost" size="icon-xs" aria-label={t('common.close')} title={t('common.close')} onClick={onDismiss}>
        <X className="size-3.5" aria-hidden />
      </Button>
    </div>
  )
}
