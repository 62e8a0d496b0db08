// The loading line of the list and the transcript.
import { useTranslation } from 'react-i18next'
import { LoaderCircle } from '@/components/icons'

export function Spinner() {
  const { t } = useTranslation()
  return (
    <div className="flex flex-1 items-center justify-center gap-2 p-8 text-sm text-muted-foreground" role="status">
      <LoaderCircle className="size-4 animate-spin" aria-hidden />
      {t('common.loading')}
    </div>
  )
}
