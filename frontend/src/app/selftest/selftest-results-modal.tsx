// The self-test's result panel: progress while a run is under way, then one tinted block per step.
import { useTranslation } from 'react-i18next'
import { Copy, LoaderCircle, Stethoscope, X } from '@/components/icons'
import { Button } from '@/components/ui/button'
import { Dialog, DialogContent, DialogTitle } from '@/components/ui/dialog'
import { cn } from '@/lib/cn'
import { type SelftestStep, selftest_copy_text, selftest_heading } from './selftest-step'

export interface SelftestResultsModalProps {
  /** null while a run is under way. */
  results: SelftestStep[] | null
  onClose: () => void
}

export function SelftestResultsModal({ results, onClose }: SelftestResultsModalProps) {
  const { t } = useTranslation()
  const copy = () => {
    if (!results) return
    navigator.clipboard?.writeText(selftest_copy_text(results)).catch(() => {})
  }
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent data-testid="selftest-modal" aria-describedby={undefined} className="max-h-[80vh] max-w-xl grid-rows-[auto_1fr] gap-3 overflow-hidden">
        <div className="flex items-center gap-2">
          <Stethoscope className="size-4 text-muted-foreground" aria-hidden />
          <DialogTitle className="flex-1">{t('shell.footer.resultTitle')}</DialogTitle>
          {results !== null && results.length > 0 && (
            <Button variant="ghost" size="xs" title={t('shell.footer.copyTitle')} data-testid="selftest-copy" onClick={copy}>
              <Copy className="size-3.5" aria-hidden />
              {t('shell.footer.copy')}
            </Button>
          )}
          <Button variant="ghost" size="icon-sm" aria-label={t('common.close')} title={t('common.close')} data-testid="selftest-close" onClick={onClose}>
            <X className="size-4" aria-hidden />
          </Button>
        </div>
        <div className="min-h-0 overflow-y-auto">
          {results === null ? (
            <div data-testid="selftest-running" role="status" className="flex items-center gap-2 py-6 text-sm text-muted-foreground">
              <LoaderCircle className="size-4 animate-spin" aria-hidden />
              {t('shell.footer.selftestingDetail')}
            </div>
          ) : (
            <ul className="m-0 flex list-none flex-col gap-2 p-0">
              {results.map((row, index) => (
                <li
                  key={index}
                  data-testid="selftest-row"
                  data-ok={row.ok}
                  className={cn('rounded-lg px-3 py-2 text-sm', row.ok ? 'bg-success/10 text-success' : 'bg-destructive/10 text-destructive')}
                >
                  <div className="font-medium">{selftest_heading(row)}</div>
                  {row.detail !== '' && (
                    <pre className="m-0 mt-1 font-mono text-xs break-words whitespace-pre-wrap text-foreground/80">{row.detail}</pre>
                  )}
                </li>
              ))}
            </ul>
          )}
        </div>
      </DialogContent>
    </Dialog>
  )
}
