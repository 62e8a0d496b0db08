// The on/off switch of one plugin: a small button with the switch role, its label saying what a press does.
import { useTranslation } from 'react-i18next'
import { cn } from '@/lib/cn'

export function PluginSwitch({ marketplace, name, enabled, onToggle }: { marketplace: string; name: string; enabled: boolean; onToggle: () => void }) {
  const { t } = useTranslation()
  const label = t(enabled ? 'store.disableTitle' : 'store.enableTitle', { name })
  return (
    <button
      type="button"
      role="switch"
      aria-checked={enabled}
      aria-label={label}
      title={label}
      data-testid={`plugin-toggle-${marketplace}-${name}`}
      onClick={onToggle}
      className={cn(
        'relative inline-flex h-5 w-9 shrink-0 items-center rounded-full transition-colors outline-none',
        'focus-visible:ring-[3px] focus-visible:ring-ring/50 motion-reduce:transition-none',
        enabled ? 'bg-brand' : 'bg-input',
      )}
    >
      <span
        aria-hidden
        className={cn(
          'inline-block size-4 rounded-full bg-white shadow transition-transform motion-reduce:transition-none',
          enabled ? 'translate-x-[18px]' : 'translate-x-0.5',
        )}
      />
    </button>
  )
}
