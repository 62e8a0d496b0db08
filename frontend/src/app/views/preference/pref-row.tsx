// A row of a preference group: label and description on the left, its control on the right.
import { type ReactNode, useId } from 'react'
import { useTranslation } from 'react-i18next'
import { Button } from '@/components/ui/button'

export function PrefRow({ label, description, children, testId }: { label: ReactNode; description?: ReactNode; children?: ReactNode; testId?: string }) {
  const id = useId()
  return (
    <div className="flex items-center gap-4 border-b border-border py-3 last:border-b-0" data-testid={testId}>
      <div className="flex min-w-0 flex-1 flex-col gap-0.5">
        <span id={id} className="text-sm">
          {label}
        </span>
        {description !== undefined && description !== '' && <span className="text-xs text-muted-foreground">{description}</span>}
      </div>
      <div className="flex shrink-0 items-center gap-2">
        {children ?? <ComingSoon />}
      </div>
    </div>
  )
}

export function ComingSoon() {
  const { t } = useTranslation()
  return <span className="text-xs text-muted-foreground">{t('shell.footer.comingSoon')}</span>
}

export interface Choice<T extends string> {
  value: T
  label: string
}

/** A row of small buttons, the current value pressed. */
export function Segmented<T extends string>({
  label,
  choices,
  value,
  onChange,
  testId,
}: {
  label: string
  choices: ReadonlyArray<Choice<T>>
  value: T | null
  onChange: (value: T) => void
  testId?: string
}) {
  return (
    <div role="group" aria-label={label} className="inline-flex gap-0.5 rounded-lg bg-muted p-0.5" data-testid={testId}>
      {choices.map((choice) => (
        <Button
          key={choice.value}
          size="xs"
          variant="ghost"
          className="aria-pressed:bg-background aria-pressed:text-foreground aria-pressed:shadow-sm"
          aria-pressed={choice.value === value}
          onClick={() => onChange(choice.value)}
          data-value={choice.value}
        >
          {choice.label}
        </Button>
      ))}
    </div>
  )
}
