// The running version in the Overview's header: a button that opens the about view, or a plain text.
import { cn } from '@/lib/cn'
import { use_app_version } from './app-version'

// The same Chinese hint in both languages.
const ABOUT_HINT = '单击查看关于'

export function VersionButton({ onClick, className }: { onClick?: () => void; className?: string }) {
  const version = use_app_version()
  if (version === '') return null
  const label = `quarn v${version}`
  if (!onClick) {
    return (
      <span data-testid="app-version" className={cn('text-xs text-muted-foreground', className)}>
        {label}
      </span>
    )
  }
  return (
    <button
      type="button"
      data-testid="app-version"
      title={`${label} · ${ABOUT_HINT}`}
      onClick={onClick}
      className={cn(
        'rounded-md px-1.5 py-0.5 font-mono text-xs text-muted-foreground hover:bg-muted hover:text-foreground',
        'outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50',
        className,
      )}
    >
      {label}
    </button>
  )
}
