// The company block of Codex's AGENTS.md.
import { useId, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { error_text, invoke } from '@/lib/native'
import { Section } from './section'
import { useReadField } from './use-read-field'
import { useResultLine } from './use-result-line'

export function AgentsCard() {
  const { t } = useTranslation()
  const id = useId()
  const field = useReadField('get_agents_md')
  const text = field.value
  const [saving, setSaving] = useState(false)
  const [line, showLine] = useResultLine()

  const save = async () => {
    setSaving(true)
    try {
      // Sent as typed: the native side trims it, and a blank text removes the block.
      await invoke('set_agents_md', { content: text })
      showLine({ text: t('software.saved'), failed: false })
    } catch (failure) {
      showLine({ text: t('common.failPrefix', { msg: error_text(failure) }), failed: true })
    } finally {
      setSaving(false)
    }
  }

  return (
    <Section label={t('software.agentsSection')}>
      <Card className="flex flex-col gap-2 p-4">
        <label htmlFor={id} className="text-sm font-medium">
          AGENTS.md
        </label>
        <p className="m-0 text-xs text-muted-foreground">{t('software.agentsDesc')}</p>
        <textarea
          id={id}
          rows={4}
          value={text}
          onChange={(e) => field.edit(e.target.value)}
          placeholder={t('software.agentsPlaceholder')}
          className="w-full resize-y rounded-lg border border-border bg-background px-2.5 py-1.5 font-mono text-xs outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
          data-testid="shell-agents-md"
        />
        <div className="flex items-center gap-2">
          <Button size="sm" variant="outline" disabled={saving || !field.read} onClick={save} data-testid="shell-agents-save">
            {t(saving ? 'software.saving' : 'software.save')}
          </Button>
          {line && (
            <span role="status" className={line.failed ? 'text-xs text-destructive' : 'text-xs text-success'} data-testid="shell-agents-msg">
              {line.text}
            </span>
          )}
        </div>
      </Card>
    </Section>
  )
}
