// Stops a too-old app: a full-window dialog that cannot be closed, only left by updating.
import * as DialogPrimitive from '@radix-ui/react-dialog'
import { useTranslation } from 'react-i18next'
import { Button } from '@/components/ui/button'
import { invoke } from '@/lib/native'
import { download_page_url } from '@/lib/settings'
import type { UpdateStatus } from './app-update'

export interface ForceUpdateDialogProps {
  current: string
  min: string
  status: UpdateStatus | null
  onUpdate: () => void
}

const keep_open = (event: Event) => event.preventDefault()

export function ForceUpdateDialog({ current, min, status, onUpdate }: ForceUpdateDialogProps) {
  const { t } = useTranslation()
  return (
    <DialogPrimitive.Root open>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay data-testid="force-update-modal" className="fixed inset-0 z-[60] grid place-items-center bg-background/95 p-4">
          <DialogPrimitive.Content
            aria-modal="true"
            onEscapeKeyDown={keep_open}
            onPointerDownOutside={keep_open}
            onInteractOutside={keep_open}
            className="grid w-full max-w-md gap-4 rounded-xl bg-popover p-6 text-popover-foreground shadow-lg ring-1 ring-foreground/10 outline-none"
          >
            <DialogPrimitive.Title className="m-0 text-lg font-semibold">{t('update.forceTitle')}</DialogPrimitive.Title>
            <DialogPrimitive.Description className="m-0 text-sm text-muted-foreground">
              {t('update.forceBody', { current: current === '' ? '?' : current, min })}
            </DialogPrimitive.Description>
            <div className="flex flex-wrap justify-end gap-2">
              <Button variant="outline" onClick={() => invoke('plugin:opener|open_url', { url: download_page_url }).catch(() => {})}>
                {t('update.forceDownload')}
              </Button>
              <Button variant="brand" data-testid="force-update-action" onClick={onUpdate}>
                {t('update.forceAction')}
              </Button>
            </div>
            {status && (
              <p className="m-0 text-xs text-muted-foreground" data-testid="force-update-status">
                {t(status.key, status.values)}
              </p>
            )}
          </DialogPrimitive.Content>
        </DialogPrimitive.Overlay>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  )
}
