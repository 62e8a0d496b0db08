// The bar along the top edge that offers an update the silent check found.
import { useTranslation } from 'react-i18next'
import { Button } from '@/components/ui/button'
import type { UpdateStatus } from './app-update'

export interface UpdateBannerProps {
  version: string
  status: UpdateStatus | null
  onUpdate: () => void
  onDismiss: () => void
}

export function UpdateBanner({ version, status, onUpdate, onDismiss }: UpdateBannerProps) {
  const { t } = useTranslation()
  return (
    <div
      data-testid="update-banner"
      role="status"
      className="fixed inset-x-0 top-0 z-40 flex h-7 items-center gap-3 bg-brand px-4 text-xs text-brand-foreground shadow-sm"
    >
      <span className="min-w-0 truncate font-medium">{t('update.availableBanner', { version })}</span>
      <Button
        size="xs"
        variant="outline"
        className="h-5 border-brand-foreground/40 bg-transparent text-brand-foreground hover:bg-brand-foreground/15"
        data-testid="update-banner-install"
        onClick={onUpdate}
      >
        {t('update.updateNow')}
      </Button>
      {status && <span className="min-w-0 flex-1 truncate text-xs opacity-90">{t(status.key, status.values)}</span>}
      <button
        type="button"
        data-testid="update-banner-dismiss"
        aria-label={t('update.dismiss')}
        title={t('update.dismiss')}
        onClick={onDismiss}
        className="ml-auto flex size-5 shrink-0 items-center justify-center rounded-md text-base leading-none hover:bg-brand-foreground/15"
      >
        ×
      </button>
    </div>
  )
}
