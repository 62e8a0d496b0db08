// One stored channel: its place, name, provider and route, its models and endpoint, and its edit controls.
// The API key is never drawn; the row only says where it lives.
import { useId } from 'react'
import { useTranslation } from 'react-i18next'
import { ChevronDown, ChevronUp, Trash2 } from '@/components/icons'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import type { PageByokChannel } from './channels'
import { provider_of } from './providers'

export function ChannelRow({
  channel,
  index,
  count,
  locked,
  onMove,
  onRemove,
  onFallback,
}: {
  channel: PageByokChannel
  index: number
  count: number
  /** No edits while the list is being saved. */
  locked: boolean
  onMove: (step: -1 | 1) => void
  onRemove: () => void
  onFallback: (enabled: boolean) => void
}) {
  const { t } = useTranslation()
  const fallback_id = useId()
  const last = index === count - 1
  const provider = provider_of(channel.provider)
  return (
    <li data-testid={`byok-channel-${channel.id}`} className="flex flex-col gap-1.5 rounded-lg border border-border p-2.5">
      <div className="flex min-w-0 items-center gap-2">
        <div className="flex shrink-0 flex-col">
          <Button variant="ghost" size="icon-xs" className="h-4" aria-label={t('byok.moveUp')} title={t('byok.moveUp')} disabled={locked || index === 0} onClick={() => onMove(-1)}>
            <ChevronUp className="size-3.5" aria-hidden />
          </Button>
          <Button variant="ghost" size="icon-xs" className="h-4" aria-label={t('byok.moveDown')} title={t('byok.moveDown')} disabled={locked || last} onClick={() => onMove(1)}>
            <ChevronDown className="size-3.5" aria-hidden />
          </Button>
        </div>
        <span className="w-4 shrink-0 text-center font-mono text-xs text-muted-foreground">{index + 1}</span>
        <span className="min-w-0 truncate text-sm font-medium">{channel.name}</span>
        <Badge variant="outline">{provider.label}</Badge>
        <Badge variant={channel.path === 'gateway' ? 'brand' : 'neutral'}>{t(`byok.path_${channel.path}`)}</Badge>
        {channel.fallbackEnabled && !last && <Badge variant="success">{t('byok.fallback')}</Badge>}
        <Button
          variant="ghost"
          size="icon-xs"
          className="ml-auto hover:text-destructive"
          aria-label={t('byok.remove')}
          title={t('byok.remove')}
          data-testid={`byok-remove-${channel.id}`}
          disabled={locked}
          onClick={onRemove}
        >
          <Trash2 className="size-3.5" aria-hidden />
        </Button>
      </div>
      <div className="flex min-w-0 flex-wrap items-baseline gap-x-3 gap-y-0.5 pl-10 text-xs text-muted-foreground">
        <span className="min-w-0 break-all font-mono text-foreground/80">{channel.models.join(', ')}</span>
        <span className="min-w-0 break-all font-mono">{channel.baseUrl}</span>
      </div>
      <div className="flex items-center justify-between gap-2 pl-10 text-xs text-muted-foreground">
        <label htmlFor={fallback_id} className="inline-flex cursor-pointer items-center gap-1.5">
          <input
            id={fallback_id}
            type="checkbox"
            className="size-3.5 rounded accent-brand focus-visible:ring-[3px] focus-visible:ring-ring/50 focus-visible:outline-none"
            checked={channel.fallbackEnabled}
            disabled={locked}
            onChange={(e) => onFallback(e.target.checked)}
          />
          {t('byok.enableFallback')}
        </label>
        <span className="font-mono">{channel.path === 'direct' ? 'keychain' : t('byok.gatewayManaged')}</span>
      </div>
    </li>
  )
}
