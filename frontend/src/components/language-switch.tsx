import { useTranslation } from 'react-i18next'
import { Languages } from '@/components/icons'
import { Button } from '@/components/ui/button'
import { set_language } from '@/i18n'

/** Shows the other language's label; a click switches to it at once. */
export function LanguageSwitch({ className }: { className?: string }) {
  const { t, i18n } = useTranslation()
  const chinese = (i18n.language ?? '').toLowerCase().startsWith('zh')
  return (
    <Button
      variant="ghost"
      size="xs"
      data-testid="lang-switcher"
      title={t('lang.toggleTitle')}
      className={className}
      onClick={() => set_language(chinese ? 'en' : 'zh')}
    >
      <Languages className="size-3.5" aria-hidden />
      {chinese ? t('lang.en') : t('lang.zh')}
    </Button>
  )
}
