// The install button of the onboarding card.
import { useTranslation } from 'react-i18next'
import { Download } from '@/components/icons'
import { Button } from '@/components/ui/button'

export function InstallButton({ primary, onInstall }: { primary: boolean; onInstall: () => void }) {
  const { t } = useTranslation()
  return (
    <Button size="sm" variant={primary ? 'brand' : 'outline'} onClick={onInstall} data-testid="shell-codex-install">
      <Download className="size-4" aria-hidden />
      {t('software.codexOnboarding.title')}
    </Button>
  )
}
