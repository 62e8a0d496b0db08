// Starts the Codex install; the flow itself belongs to the app root, which passes it in as `onInstall`.
import type { MouseEvent } from 'react'
import { useTranslation } from 'react-i18next'
import { Download } from '@/components/icons'
import { Button, type ButtonSize, type ButtonVariant } from '@/components/ui/button'

export interface InstallCodexButtonProps {
  onInstall: () => void
  size?: ButtonSize
  variant?: ButtonVariant
  testId?: string
  className?: string
}

export function InstallCodexButton({ onInstall, size = 'sm', variant = 'outline', testId = 'install-codex', className }: InstallCodexButtonProps) {
  const { t } = useTranslation()
  return (
    <Button
      size={size}
      variant={variant}
      className={className}
      data-testid={testId}
      onClick={(event: MouseEvent) => {
        event.stopPropagation()
        onInstall()
      }}
    >
      <Download className="size-3.5" aria-hidden />
      {t('overview.installCodex')}
    </Button>
  )
}
