// Draws the queued message of `show_message` on the kit's Dialog; mounted once by the page's providers.
import { useTranslation } from 'react-i18next'
import { CircleCheck } from '@/components/icons'
import { Button } from '@/components/ui/button'
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog'
import { cn } from '@/lib/cn'
import { useCurrentMessage } from './show-message'

export function MessageDialogHost() {
  const { t } = useTranslation()
  const message = useCurrentMessage()
  if (!message) return null
  const titled = message.title !== undefined && message.title !== ''
  return (
    <Dialog key={message.id} open onOpenChange={(open) => !open && message.acknowledge()}>
      <DialogContent
        data-testid="message-dialog"
        role="alertdialog"
        className="max-w-md"
        {...(titled ? {} : { 'aria-describedby': undefined })}
      >
        <DialogTitle className={cn(message.tone === 'error' && titled && 'text-destructive', !titled && 'font-normal text-sm')}>
          {titled ? (
            message.title
          ) : (
            <span className="inline-flex items-start gap-2">
              {message.tone === 'success' && <CircleCheck className="mt-0.5 size-4 shrink-0 text-success" aria-hidden />}
              <span className="whitespace-pre-wrap break-words">{message.message}</span>
            </span>
          )}
        </DialogTitle>
        {titled && <DialogDescription className="whitespace-pre-wrap break-words">{message.message}</DialogDescription>}
        <DialogFooter>
          <Button variant="brand" data-testid="message-dialog-ok" autoFocus onClick={message.acknowledge}>
            {t('common.confirm')}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  )
}
