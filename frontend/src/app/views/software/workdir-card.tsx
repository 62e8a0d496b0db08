// Where Codex's work folder points.
import { useId, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { error_text, invoke } from '@/lib/native'
import { Section } from './section'
import { useReadField } from './use-read-field'
import { useResultLine } from './use-result-line'

export function WorkdirCard() {
  const { t } = useTranslation()
  const id = useId()
  // Saves whatever the read did: a blank input sends nothing, and a typed folder is what the user wants.
  const field = useReadField('get_codex_workdir')
  const path = field.value
  const [saving, setSaving] = useState(false)
  const [line, showLine] = useResultLine()

  const save = async () => {
    const trimmed = path.trim()
    if (trimmed === '') return
    setSaving(true)
    try {
      const answer = await invoke<unknown>('set_codex_workdir', { path: trimmed })
      showLine({ text: typeof answer === 'string' && answer !== '' ? answer : t('software.saved'), failed: false })
    } catch (failure) {
      showLine({ text: t('common.failPrefix', { msg: error_text(failure) }), failed: true })
    } finally {
      setSaving(false)
    }
  }

  return (
    <Section label={t('software.workdirSection')}>
      <Card className="flex flex-col gap-2 p-4">
        <label htmlFor={id} className="text-sm font-medium">
          {t('codex.workdir')}
        </label>
        <p className="m-0 text-xs text-muted-foreground">{t('software.workdirDesc')}</p>
        <div className="flex items-center gap-2">
          <input
            id={id}
            value={path}
            onChange={(e) => field.edit(e.target.value)}
            placeholder={t('software.workdirPlaceholder')}
            spellCheck={false}
            className="h-7 min-w-0 flex-1 rounded-lg border border-border bg-background px-2.5 font-mono text-xs outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
            data-testid="shell-workdir"
          />
          <Button size="sm" variant="outline" disabled={saving} onClick={save} data-testid="shell-workdir-save">
            {t(saving ? 'software.saving' : 'software.save')}
          </Button>
        </div>
        {line && (
          <span role="status" className={line.failed ? 'text-xs text-destructive' : 'text-xs text-success'} data-testid="shell-workdir-msg">
            {line.text}
          </span>
        )}
      </Card>
    </Section>
  )
}
