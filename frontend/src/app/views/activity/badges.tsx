// The kind and status badges of a record, shared by its row and its detail page.
import { useTranslation } from 'react-i18next'
import { Badge } from '@/components/ui/badge'
import { kind_label } from './record'

export function KindBadge({ kind }: { kind: string }) {
  // Subscribes to language changes; the label itself comes from kind_label.
  useTranslation()
  return <Badge variant="outline">{kind_label(kind)}</Badge>
}

export function StatusBadge({ status }: { status: string }) {
  const { t } = useTranslation()
  return status === 'failed' ? (
    <Badge variant="destructive">{t('activity.status.failed')}</Badge>
  ) : (
    <Badge variant="success">{t('activity.status.ok')}</Badge>
  )
}
