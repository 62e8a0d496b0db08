// A modal message box a view owns: `show` opens it with a text, its one button closes it.
import { type ReactNode, useCallback, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { Button } from '@/components/ui/button'
import { Dialog, DialogClose, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog'

export function useMessageBox(): { show: (text: string) => void; box: ReactNode } {
  const { t } = useTranslation()
  const [text, setText] = useState<string | null>(null)
  const show = useCallback((value: string) => setText(value), [])
  const box = (
    <Dialog open={text !== null} onOpenChange={(open) => !open && setText(null)}>
      <DialogContent data-testid="message-box">
        <DialogTitle className="sr-only">Quarn</DialogTitle>
        <DialogDescription className="text-foreground">{text}</DialogDescription>
        <DialogFooter>
          <DialogClose asChild>
            <Button>{t('common.close')}</Button>
          </DialogClose>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  )
  return { show, box }
}
