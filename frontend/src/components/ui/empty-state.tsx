import type { ReactNode } from 'react'
import { useTranslation } from 'react-i18next'

export function EmptyState({ icon, label }: { icon?: ReactNode; label: ReactNode }) {
  const { t } = useTranslation()
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-2 p-8 text-center">
      {icon != null && <span className="inline-flex text-muted-foreground/60">{icon}</span>}
      <p className="m-0 text-sm text-muted-foreground">{label}</p>
      <p className="m-0 text-xs text-muted-foreground/70">{t('ui.dataComingSoon')}</p>
    </div>
  )
}
