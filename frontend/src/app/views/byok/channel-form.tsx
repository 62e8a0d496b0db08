// The add-channel form. The key field is a password field the browser never offers to fill or remember.
// It is left uncontrolled: React mirrors a controlled value into the value attribute, which would put the
// typed key into the page's markup. The form unmounts on close, which empties the field.
import { useId } from 'react'
import { useTranslation } from 'react-i18next'
import { Button } from '@/components/ui/button'
import { cn } from '@/lib/cn'
import type { ChannelForm } from './channel-form-state'
import { default_models_text } from './channel-form-state'
import { field_class, FormField } from './form-field'
import { type ByokPlan, type ByokProviderId, type ByokRoute, byok_providers, offered_routes, provider_of } from './providers'

export function ChannelFormFields({
  form,
  plan,
  primary,
  locked,
  onChange,
  onCancel,
  onConfirm,
}: {
  form: ChannelForm
  plan: ByokPlan
  primary: boolean
  /** Adding waits while the list is being saved. */
  locked: boolean
  onChange: (form: ChannelForm) => void
  onCancel: () => void
  onConfirm: () => void
}) {
  const { t } = useTranslation()
  const id = useId()
  const provider = provider_of(form.provider)
  const choose_provider = (next: ByokProviderId) => onChange({ ...form, provider: next, models: default_models_text(next) })
  return (
    <form
      data-testid="byok-channel-form"
      className="grid grid-cols-2 gap-3 rounded-lg border border-border bg-muted/30 p-3"
      onSubmit={(e) => {
        e.preventDefault()
        onConfirm()
      }}
    >
      <FormField label={t('byok.provider')} htmlFor={`${id}-provider`}>
        <select
          id={`${id}-provider`}
          data-testid="byok-provider"
          className={field_class}
          value={form.provider}
          onChange={(e) => choose_provider(e.target.value as ByokProviderId)}
        >
          {byok_providers.map((p) => (
            <option key={p.id} value={p.id}>
              {p.label}
            </option>
          ))}
        </select>
      </FormField>
      <FormField label={t('byok.name')} htmlFor={`${id}-name`}>
        <input
          id={`${id}-name`}
          data-testid="byok-name"
          className={field_class}
          placeholder={provider.label}
          value={form.name}
          onChange={(e) => onChange({ ...form, name: e.target.value })}
        />
      </FormField>
      <FormField label={t('byok.baseUrl')} htmlFor={`${id}-base-url`} className="col-span-2">
        <input id={`${id}-base-url`} data-testid="byok-base-url" className={cn(field_class, 'bg-muted font-mono text-muted-foreground')} value={provider.baseUrl} readOnly />
      </FormField>
      <FormField label={t('byok.apiKey')} htmlFor={`${id}-api-key`} className="col-span-2">
        <input
          id={`${id}-api-key`}
          data-testid="byok-api-key"
          type="password"
          // Chromium ignores "off" on password fields.
          autoComplete="new-password"
          spellCheck={false}
          className={cn(field_class, 'font-mono')}
          onChange={(e) => onChange({ ...form, apiKey: e.target.value })}
        />
      </FormField>
      <FormField label={t('byok.models')} htmlFor={`${id}-models`}>
        <input
          id={`${id}-models`}
          data-testid="byok-models"
          className={cn(field_class, 'font-mono')}
          placeholder={t('byok.modelsPlaceholder')}
          value={form.models}
          onChange={(e) => onChange({ ...form, models: e.target.value })}
        />
      </FormField>
      <FormField label={t('byok.path')} htmlFor={`${id}-path`}>
        <select
          id={`${id}-path`}
          data-testid="byok-path"
          className={field_class}
          value={form.route}
          onChange={(e) => onChange({ ...form, route: e.target.value as ByokRoute })}
        >
          {offered_routes(plan).map((route) => (
            <option key={route} value={route}>
              {t(`byok.path_${route}`)}
            </option>
          ))}
        </select>
      </FormField>
      <div className="col-span-2 flex justify-end gap-2">
        <Button variant="outline" size="sm" onClick={onCancel}>
          {t('common.cancel')}
        </Button>
        <Button type="submit" variant={primary ? 'brand' : 'default'} size="sm" data-testid="byok-confirm-add" disabled={locked}>
          {t('byok.add')}
        </Button>
      </div>
    </form>
  )
}
