// The problem report about one record: its lines with a freshly collected diagnostic bundle, for copying
// or as a prepared e-mail that carries the lines alone.
import { useEffect, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { use_app_version } from '@/app/updates/app-version'
import type { ActivityRow } from '@/app/dashboard/dashboard-data'
import { Check, Copy, Mail, X } from '@/components/icons'
import { Button } from '@/components/ui/button'
import { Dialog, DialogClose, DialogContent, DialogTitle } from '@/components/ui/dialog'
import { invoke, listen } from '@/lib/native'
import { admin_base_url } from '@/lib/settings'
import { report_lines, report_mailto } from './report'

type CopyState = 'idle' | 'ok' | 'fail'

/** Each run listens before it asks, and takes the first bundle that reaches it. */
function useDiagnosticBundle(lang: string): { bundle: string | null; collecting: boolean } {
  const [bundle, setBundle] = useState<string | null>(null)
  const [collecting, setCollecting] = useState(true)

  useEffect(() => {
    let gone = false
    let settled = false
    let stop: (() => void) | null = null
    setBundle(null)
    setCollecting(true)
    // A late answer, or a second one, finds the run settled and changes nothing.
    const settle = (text: string | null) => {
      if (gone || settled) return
      settled = true
      stop?.()
      stop = null
      setBundle(text)
      setCollecting(false)
    }
    listen<unknown>('diagnostic-bundle-done', ({ payload }) => settle(typeof payload === 'string' ? payload : ''))
      .then((unlisten) => {
        if (gone || settled) {
          unlisten()
          return
        }
        stop = unlisten
        return invoke('diagnostic_bundle', { adminUrl: admin_base_url, lang })
      })
      .catch(() => settle(null))
    return () => {
      gone = true
      stop?.()
    }
  }, [lang])

  return { bundle, collecting }
}

export function ReportDialog({ row, onClose }: { row: ActivityRow; onClose: () => void }) {
  const { t, i18n } = useTranslation()
  const version = use_app_version()
  const lang = i18n.language === 'en' ? 'en' : 'zh'
  const { bundle, collecting } = useDiagnosticBundle(lang)
  const [copy, setCopy] = useState<CopyState>('idle')

  const tail = collecting
    ? t('activity.detail.reportCollecting')
    : bundle === null
      ? t('activity.detail.reportDiagUnavailable')
      : bundle
  const text = `${report_lines(row, version).join('\n')}\n\n${tail}`

  const copy_all = () => {
    let writing: Promise<void>
    try {
      writing = navigator.clipboard.writeText(text)
    } catch {
      writing = Promise.reject(new Error('no clipboard'))
    }
    writing.then(
      () => setCopy('ok'),
      () => setCopy('fail'),
    )
  }
  const send_mail = () => {
    invoke('plugin:opener|open_url', { url: report_mailto(row, version) }).catch(() => {})
  }

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent data-testid="activity-report-modal" aria-describedby={undefined} className="max-w-2xl">
        <div className="flex items-center justify-between gap-2">
          <DialogTitle>{t('activity.detail.reportModalTitle')}</DialogTitle>
          <DialogClose asChild>
            <Button variant="ghost" size="icon-sm" data-testid="activity-report-close" aria-label={t('activity.detail.reportClose')}>
              <X className="size-4" aria-hidden />
            </Button>
          </DialogClose>
        </div>
        <pre
          data-testid="activity-report-text"
          tabIndex={0}
          className="m-0 max-h-[50vh] overflow-auto rounded-lg bg-muted p-3 font-mono text-xs break-words whitespace-pre-wrap"
        >
          {text}
        </pre>
        <p className="m-0 text-xs text-muted-foreground">{t('activity.detail.reportEmailHint')}</p>
        <div className="flex justify-end gap-2">
          <Button variant="outline" size="sm" data-testid="activity-report-email" onClick={send_mail}>
            <Mail className="size-4" aria-hidden />
            {t('activity.detail.reportSendEmail')}
          </Button>
          <Button variant="brand" size="sm" data-testid="activity-report-copy" onClick={copy_all}>
            {copy === 'ok' ? <Check className="size-4" aria-hidden /> : <Copy className="size-4" aria-hidden />}
            {t(
              copy === 'ok'
                ? 'activity.detail.reportCopied'
                : copy === 'fail'
                  ? 'activity.detail.reportCopyFailed'
                  : 'activity.detail.reportCopyAll',
            )}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  )
}
