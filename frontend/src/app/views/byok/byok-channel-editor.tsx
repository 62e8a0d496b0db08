// The bring-your-own-key channel editor. The Models view mounts it at its top: <ByokChannelEditor primary={no models} />.
// Personal plans edit their channels here; team channels are run by the workspace admin through the gateway.
import { useState } from 'react'
import { useTranslation } from 'react-i18next'
import { useDashboardData } from '@/app/dashboard/contexts'
import { Key, LoaderCircle, Plus, Save, TriangleAlert } from '@/components/icons'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { cn } from '@/lib/cn'
import { normalize_tier } from '@/lib/tier'
import { add_from_form, type ChannelForm, initial_form, reset_form } from './channel-form-state'
import { ChannelFormFields } from './channel-form'
import { ChannelRow } from './channel-row'
import { move_channel, new_byok_channel_id, normalize_byok_channels, remove_channel } from './channels'
import type { ByokPlan } from './providers'
import { useByokChannels } from './use-byok-channels'

export interface ByokChannelEditorProps {
  /** Overrides the plan taken from the account's tier. */
  plan?: ByokPlan
  /** Brand style for add, confirm and save, when adding a channel is the natural next step (no models yet). */
  primary?: boolean
}

export function ByokChannelEditor({ plan: given, primary = false }: ByokChannelEditorProps) {
  const data = useDashboardData()
  const plan: ByokPlan = given !== undefined ? given : normalize_tier(data.account.tier)
  if (plan === null) return <PlanNotice testId="byok-plan-loading" textKey="byok.planLoading" />
  if (plan === 'team') return <PlanNotice testId="byok-team-readonly" textKey="byok.teamManaged" extraKey="byok.teamWarning" />
  return <Editor key={plan} plan={plan} primary={primary} />
}

function PlanNotice({ testId, textKey, extraKey }: { testId: string; textKey: string; extraKey?: string }) {
  const { t } = useTranslation()
  return (
    <Card data-testid={testId} className="flex items-start gap-2 p-3.5 text-sm text-muted-foreground">
      <Key className="mt-0.5 size-4 shrink-0" aria-hidden />
      <p className="m-0">{extraKey ? `${t(textKey)} ${t(extraKey)}` : t(textKey)}</p>
    </Card>
  )
}

function Editor({ plan, primary }: { plan: 'basic' | 'pro'; primary: boolean }) {
  const { t } = useTranslation()
  const list = useByokChannels(plan)
  const [open, setOpen] = useState(false)
  const [form, setForm] = useState<ChannelForm>(() => initial_form(plan))
  const { channels } = list
  const enabled = channels.filter((c) => c.enabled)
  // An edit made while the list loads or saves would be replaced by that answer.
  const locked = list.loading || list.saving

  // Closing the form always empties it, so a typed key never outlives the form.
  const close_form = () => {
    setOpen(false)
    setForm(reset_form(form.provider, plan))
  }
  const toggle_form = () => {
    list.setStatus(null)
    if (open) close_form()
    else setOpen(true)
  }
  const confirm = () => {
    const next = add_from_form(channels, form, plan, new_byok_channel_id())
    if (next === null) {
      list.setStatus({ key: 'byok.formRequired' })
      return
    }
    list.edit(next)
    list.setStatus(null)
    close_form()
  }

  return (
    <Card data-testid="byok-channel-list" className="flex flex-col gap-3 p-3.5">
      <div className="flex items-center gap-2">
        <Key className="size-4 text-muted-foreground" aria-hidden />
        <h2 className="m-0 text-sm font-medium">{t('byok.section')}</h2>
        <Badge variant={enabled.length > 0 ? 'success' : 'neutral'}>{t('byok.channelCount', { count: enabled.length })}</Badge>
        <Button
          className="ml-auto"
          variant={primary ? 'brand' : 'outline'}
          size="sm"
          data-testid="byok-add-channel"
          aria-expanded={open}
          disabled={locked}
          onClick={toggle_form}
        >
          <Plus className="size-3.5" aria-hidden />
          {t('byok.addChannel')}
        </Button>
      </div>
      {enabled.some((c) => c.provider === 'deepseek') && (
        <p data-testid="byok-deepseek-warning" className="m-0 flex items-start gap-2 rounded-lg bg-warning/10 p-2.5 text-xs text-warning">
          <TriangleAlert className="mt-px size-3.5 shrink-0" aria-hidden />
          {t('byok.deepseekWarning')}
        </p>
      )}
      {open && (
        <ChannelFormFields
          form={form}
          plan={plan}
          primary={primary}
          locked={locked}
          onChange={setForm}
          onCancel={close_form}
          onConfirm={confirm}
        />
      )}
      {list.loading ? (
        <p className="m-0 flex items-center gap-2 text-sm text-muted-foreground">
          <LoaderCircle className="size-4 animate-spin" aria-hidden />
          {t('common.loading')}
        </p>
      ) : channels.length === 0 ? (
        <p className="m-0 text-sm text-muted-foreground">{t('byok.empty')}</p>
      ) : (
        <ol className="m-0 flex list-none flex-col gap-2 p-0">
          {channels.map((channel, index) => (
            <ChannelRow
              key={channel.id}
              channel={channel}
              index={index}
              count={channels.length}
              locked={locked}
              onMove={(step) => list.edit(move_channel(channels, index, step, plan))}
              onRemove={() => list.edit(remove_channel(channels, channel.id, plan))}
              onFallback={(on) =>
                list.edit(normalize_byok_channels(channels.map((c) => (c.id === channel.id ? { ...c, fallbackEnabled: on } : c)), plan))
              }
            />
          ))}
        </ol>
      )}
      <div className="flex items-center justify-between gap-3">
        <p
          role="status"
          aria-live="polite"
          data-testid="byok-status"
          className={cn('m-0 min-w-0 text-xs', list.status?.key === 'byok.saved' ? 'text-success' : 'text-destructive')}
        >
          {list.status ? t(list.status.key, list.status.values) : ''}
        </p>
        <Button
          variant={primary ? 'brand' : 'default'}
          size="sm"
          data-testid="byok-save"
          // Saving before the stored list arrived, or after it could not be read, would store over it.
          disabled={locked || list.loadFailed}
          onClick={() => void list.save()}
        >
          <Save className="size-3.5" aria-hidden />
          {list.saving ? t('byok.saving') : t('byok.save')}
        </Button>
      </div>
    </Card>
  )
}
