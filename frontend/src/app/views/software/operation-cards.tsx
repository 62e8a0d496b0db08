// Apply defaults and pre-uninstall cleanup, the confirmation panel before them and the last run's message.
import { useEffect, useRef } from 'react'
import { useTranslation } from 'react-i18next'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { Section } from './section'
import type { useCodexOperations } from './use-codex-operations'

type Operations = ReturnType<typeof useCodexOperations>

export function OperationCards({ ops, handoffVisible }: { ops: Operations; handoffVisible: boolean }) {
  const { t } = useTranslation()
  const locked = ops.busy || ops.pending !== null
  return (
    <>
      <Section label={t('recommended.section')}>
        <Card className="flex items-center gap-3 p-4">
          <div className="flex min-w-0 flex-1 flex-col gap-1">
            <span className="text-sm font-medium">{t('recommended.title')}</span>
            <p className="m-0 text-xs text-muted-foreground">{t('recommended.desc')}</p>
          </div>
          <Button size="sm" variant="outline" disabled={locked} onClick={ops.applyDefaults} data-testid="shell-recommended-defaults">
            {t('recommended.apply')}
          </Button>
        </Card>
      </Section>
      <Section label={t('software.cleanupSection')}>
        <Card className="flex flex-col gap-2 p-4">
          <div className="flex items-center gap-3">
            <div className="flex min-w-0 flex-1 flex-col gap-1">
              <span className="text-sm font-medium">{t('codex.cleanup')}</span>
              <p className="m-0 text-xs text-muted-foreground">{t('software.cleanupDesc')}</p>
            </div>
            <Button size="sm" variant="destructive" disabled={locked} onClick={ops.cleanUp} data-testid="shell-cleanup">
              {t('software.cleanupBtn')}
            </Button>
          </div>
          {handoffVisible && (
            <p className="m-0 rounded-lg bg-warning/10 px-3 py-2 text-xs text-warning" data-testid="handoff-active">
              {t('codex.handoffActive')}
            </p>
          )}
        </Card>
      </Section>
      {ops.pending !== null && <ConfirmPanel ops={ops} />}
      {ops.message !== null && <OperationMessageBox message={ops.message} />}
    </>
  )
}

function OperationMessageBox({ message }: { message: NonNullable<Operations['message']> }) {
  const { t } = useTranslation()
  const box = useRef<HTMLDivElement>(null)
  // The box stands below everything; a result the user cannot see has not been shown.
  useEffect(() => {
    box.current?.scrollIntoView?.({ behavior: 'smooth', block: 'nearest' })
  }, [message])
  return (
    <Card ref={box} className="p-4 text-sm whitespace-pre-wrap break-words" role="status" data-testid="codex-op-msg">
      {'text' in message ? message.text : t(message.key, message.values)}
    </Card>
  )
}

function ConfirmPanel({ ops }: { ops: Operations }) {
  const { t } = useTranslation()
  const panel = useRef<HTMLDivElement>(null)
  const pending = ops.pending!
  const cleanup = pending.operation === 'cleanup'
  // Opening or changing the panel brings it into view and takes focus, so the question is read first.
  useEffect(() => {
    const node = panel.current
    if (!node) return
    node.scrollIntoView?.({ behavior: 'smooth', block: 'center' })
    node.focus({ preventScroll: true })
  }, [pending.operation, pending.stage])
  const title = t(cleanup ? 'codex.cleanup' : 'recommended.title')
  return (
    <Card className="flex flex-col gap-3 p-4 outline-none ring-2 ring-warning/50" data-testid="codex-op-confirm">
      <div ref={panel} tabIndex={-1} role="group" aria-label={title} className="flex flex-col gap-2 outline-none">
        <h2 className="m-0 text-sm font-medium">{title}</h2>
        <p className="m-0 text-sm">{t(pending.stage === 'confirm' ? 'codex.cleanupConfirm' : 'codex.closeRequired')}</p>
        {ops.stillRunning && (
          <p className="m-0 text-sm text-destructive" role="alert" data-testid="codex-op-still-running">
            {t('codex.stillRunning')}
          </p>
        )}
      </div>
      <div className="flex justify-end gap-2">
        <Button size="sm" variant="outline" onClick={ops.cancel} data-testid="codex-op-confirm-cancel">
          {t('common.cancel')}
        </Button>
        <Button
          size="sm"
          variant={cleanup ? 'destructive' : 'brand'}
          disabled={ops.busy}
          onClick={ops.confirm}
          data-testid="codex-op-confirm-yes"
        >
          {t(pending.stage === 'confirm' ? 'common.confirm' : 'codex.closeRetry')}
        </Button>
      </div>
    </Card>
  )
}
