// Over the sign-in screen when the account has no device left: pick one to sign out, then sign in here.
import { useTranslation } from 'react-i18next'
import { translate_message } from '@/i18n'
import { Button } from '@/components/ui/button'
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog'
import type { SignIn } from './use-sign-in'

function last_seen(value: string, never: string): string {
  if (!value) return never
  const date = new Date(value)
  return Number.isNaN(date.getTime()) ? value : date.toLocaleString()
}

export function DeviceLimitDialog({ s }: { s: SignIn }) {
  const { t } = useTranslation()
  const reply = s.deviceLimit
  if (!reply) return null
  const devices = Array.isArray(reply.devices) ? reply.devices : []
  return (
    <Dialog open onOpenChange={(open) => !open && !s.kicking && s.cancelKick()}>
      <DialogContent data-testid="device-limit-dialog">
        <DialogTitle>{t('deviceLimit.title', { count: devices.length, limit: reply.limit })}</DialogTitle>
        <DialogDescription>{t('deviceLimit.desc')}</DialogDescription>
        <div role="radiogroup" className="flex max-h-56 flex-col gap-1 overflow-y-auto">
          {devices.map((d) => (
            <label key={d.session_id} className="flex cursor-pointer items-start gap-2 rounded-lg p-2 hover:bg-muted">
              <input
                type="radio"
                name="device"
                className="mt-1"
                value={d.session_id}
                checked={s.chosenSession === d.session_id}
                onChange={() => s.setChosenSession(d.session_id)}
              />
              <span className="flex flex-col">
                <span className="text-sm font-medium">{d.device_name}</span>
                <span className="text-xs text-muted-foreground">
                  {d.platform || '—'} · {last_seen(d.last_seen_at, t('deviceLimit.neverSeen'))}
                </span>
              </span>
            </label>
          ))}
        </div>
        {s.kickError && <p className="error" role="alert">{translate_message(s.kickError)}</p>}
        <DialogFooter>
          <Button variant="outline" disabled={s.kicking} onClick={s.cancelKick}>
            {t('deviceLimit.cancel')}
          </Button>
          <Button variant="brand" disabled={s.kicking || s.chosenSession === ''} onClick={() => void s.confirmKick()}>
            {s.kicking ? t('deviceLimit.kicking') : t('deviceLimit.confirm')}
          </Button>
        </DialogFooter>
        <p className="m-0 text-xs text-muted-foreground">{t('deviceLimit.upsell')}</p>
      </DialogContent>
    </Dialog>
  )
}
