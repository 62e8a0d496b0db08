// Skill store: announced, not built yet.
import { useTranslation } from 'react-i18next'
import { Sparkles } from '@/components/icons'
import { EmptyState } from '@/components/ui/empty-state'
import { ViewHeader } from '@/components/ui/view-header'

export function SkillsView() {
  const { t } = useTranslation()
  return (
    <div className="flex h-full flex-col">
      <ViewHeader icon={<Sparkles className="size-4" aria-hidden />} title={t('skills.title')} />
      <EmptyState icon={<Sparkles className="size-8" aria-hidden />} label={t('skills.emptyLabel')} />
    </div>
  )
}
