// Offers to move an app that runs from outside the Applications folder. Every screen of the root mounts
// its own prompt, so the question is asked again whenever the screen changes.
// Only one modal dialog can take input at a time: while `held` (a forced update is up) the prompt waits,
// and the root holds the Codex install dialog back while the prompt is shown.
import * as DialogPrimitive from '@radix-ui/react-dialog'
import { useEffect, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { Button } from '@/components/ui/button'
import { error_text, invoke } from '@/lib/native'
import { read_stored, storage_keys, write_stored } from '@/lib/storage'

interface AppInstallStatus {
  in_applications?: boolean
  app_path?: string
  can_prompt?: boolean
}

export interface RelocatePromptProps {
  held?: boolean
  onShownChange?: (shown: boolean) => void
}

export function RelocatePrompt({ held = false, onShownChange }: RelocatePromptProps) {
  const { t } = useTranslation()
  const [shown, setShown] = useState(false)
  const [moving, setMoving] = useState(false)
  const [error, setError] = useState('')

  useEffect(() => {
    if (read_stored(storage_keys.relocate_dismissed) === '1') return
    let gone = false
    invoke<AppInstallStatus>('app_install_status').then(
      (answer) => {
        if (!gone && answer?.can_prompt === true) setShown(true)
      },
      () => {},
    )
    return () => {
      gone = true
    }
  }, [])

  const visible = shown && !held
  useEffect(() => {
    onShownChange?.(visible)
    return () => onShownChange?.(false)
  }, [visible, onShownChange])

  if (!visible) return null

  const notNow = () => {
    write_stored(storage_keys.relocate_dismissed, '1')
    setShown(false)
  }
  const move = async () => {
    setMoving(true)
    setError('')
    try {
      // On success the copy in Applications starts and this process ends.
      await invoke('move_to_applications')
    } catch (value) {
      setError(error_text(value))
      setMoving(false)
    }
  }

  return (
    <DialogPrimitive.Root open onOpenChange={(open) => !open && !moving && notNow()}>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay data-testid="relocate-prompt" className="fixed inset-0 z-[55] grid place-items-center bg-black/50 p-4">
          <DialogPrimitive.Content
            aria-modal="true"
            onPointerDownOutside={(event) => event.preventDefault()}
            className="grid w-full max-w-sm gap-3 rounded-xl bg-popover p-5 text-popover-foreground shadow-lg ring-1 ring-foreground/10 outline-none"
          >
            <DialogPrimitive.Title className="m-0 text-base font-semibold">{t('relocate.title')}</DialogPrimitive.Title>
            <DialogPrimitive.Description className="m-0 text-sm text-muted-foreground">{t('relocate.body')}</DialogPrimitive.Description>
            {error !== '' && (
              <p className="m-0 text-sm break-words text-destructive" role="alert" data-testid="relocate-error">
                {error}
              </p>
            )}
            <div className="flex justify-end gap-2">
              <Button variant="ghost" data-testid="relocate-dismiss" disabled={moving} onClick={notNow}>
                {t('relocate.notNow')}
              </Button>
              <Button variant="brand" data-testid="relocate-move" disabled={moving} onClick={() => void move()}>
                {moving ? t('relocate.moving') : t('relocate.move')}
              </Button>
            </div>
          </DialogPrimitive.Content>
        </DialogPrimitive.Overlay>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  )
}
